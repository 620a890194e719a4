// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QScrollArea>

namespace quorvant {

// A scroll box whose scroll bars follow the extent of its children: the content reaches from
// its top-left corner to the lowest bottom edge and the rightmost right edge of the children
// it holds, and a scroll bar shows for a direction where that is larger than the visible area.
// An arrow moves the content by 8 pixels, a click beside the slider by the visible size, and a
// dragged slider moves it when it is let go.
class ScrollBox : public QScrollArea
{
    Q_OBJECT

public:
    static constexpr int kArrowStep = 8;

    explicit ScrollBox(QWidget *parent = nullptr);

    // The parent for the children.
    QWidget *content() const { return content_; }
    // The content's point that lies at `visible` within the visible area as it is scrolled now.
    QPoint contentPoint(QPoint visible) const;
    // The children's extent, as the scroll bars follow it.
    QSize extent() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followExtent();
    // `child` moved, was resized or shown; `before` is where it stood (empty when it was not
    // counted).
    void followChild(const QWidget &child, const QRect &before);

    QWidget *content_;
};

} // namespace quorvant
