// SPDX-License-Identifier: GPL-3.0-or-later
#include "spin_arrow.h"

#include "spin_edit.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOption>

namespace quorvant {

// The arrow is a child of the edit, so Qt deletes it with the edit. It takes no focus, so a click
// does not pull focus away from the text.
SpinArrow::SpinArrow(SpinEdit *edit, int step) : QWidget(edit), edit_(edit), step_(step)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(step > 0 ? QStringLiteral("Up") : QStringLiteral("Down"));
}

void SpinArrow::release()
{
    pressed_ = false;
    update();
}

void SpinArrow::mousePressEvent(QMouseEvent *event)
{
    // Only the left button presses the arrow.
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    over_ = true;
    update();
    // The edit starts its hold timer here; the step itself waits for the release or for a repeat.
    edit_->arrowPressed(this);
}

void SpinArrow::mouseMoveEvent(QMouseEvent *event)
{
    if (!pressed_)
        return;
    // over_ decides both the sunken look and, through pointerOver, whether repeated steps fire
    // while the button is held.
    const bool over = rect().contains(event->position().toPoint());
    if (over != over_) {
        over_ = over;
        update();
    }
}

void SpinArrow::mouseReleaseEvent(QMouseEvent *event)
{
    // A release with pressed_ false is ignored, for example after the edit's cancelHold has called
    // release(). This way a cancelled hold never steps.
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    over_ = rect().contains(event->position().toPoint());
    release();
    edit_->arrowReleased(this, over_);
}

void SpinArrow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QStyleOptionButton option;
    option.initFrom(this);
    // The arrow looks pushed in only while it is held and the pointer is over it.
    option.state |= sunken() ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &option, &p, this);

    // A small solid triangle in the middle, pointing up or down.
    const QPointF c = QRectF(rect()).center() + (sunken() ? QPointF(1, 1) : QPointF());
    // For the up arrow rise is -2, so the 7-pixel base sits at c.y()+2 and the tip at c.y()-2. For
    // the down arrow the signs swap.
    const qreal half = 3.5, rise = step_ > 0 ? -2 : 2;
    QPainterPath triangle;
    triangle.moveTo(c.x() - half, c.y() - rise);
    triangle.lineTo(c.x() + half, c.y() - rise);
    triangle.lineTo(c.x(), c.y() + rise);
    triangle.closeSubpath();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(triangle, palette().color(QPalette::ButtonText));
}

} // namespace quorvant
