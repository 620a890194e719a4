// SPDX-License-Identifier: GPL-3.0-or-later
#include "thumbnail_frame.h"

#include <QPainter>

namespace quorvant {

ThumbnailFrame::ThumbnailFrame(QWidget *parent) : QWidget(parent)
{
    // Read once from the palette, so a later palette change leaves the inside as it was.
    color_ = buttonFace();
    setFocusPolicy(Qt::NoFocus);
}

QColor ThumbnailFrame::buttonFace() const
{
    return palette().color(QPalette::Button);
}

void ThumbnailFrame::setColor(const QColor &color)
{
    // An equal colour skips the repaint.
    if (color == color_)
        return;
    color_ = color;
    update();
}

void ThumbnailFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect all = rect();
    // The fill stops one bevel short of each edge so it does not cover the bevel lines; a 100 by
    // 100 frame fills 98 by 98 from (1, 1).
    p.fillRect(all.adjusted(kBevel, kBevel, -kBevel, -kBevel), color_);
    // A one-pixel raised bevel: light from the top left, shadow at the bottom right.
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(all.topLeft(), all.topRight());
    p.drawLine(all.topLeft(), all.bottomLeft());
    // Drawn after the light lines, so the top-right and bottom-left corner pixels end up dark.
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(all.bottomLeft(), all.bottomRight());
    p.drawLine(all.topRight(), all.bottomRight());
}

} // namespace quorvant
