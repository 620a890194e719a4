// SPDX-License-Identifier: GPL-3.0-or-later
#include "radio_group.h"

#include <QButtonGroup>
#include <QEvent>
#include <QPainter>
#include <QRadioButton>

#include <algorithm>

namespace quorvant {

// columns_ is kept at least 1, so arrange never divides by zero columns.
RadioGroup::RadioGroup(const QStringList &items, int columns, QWidget *parent)
    : QFrame(parent), columns_(std::max(columns, 1))
{
    auto *group = new QButtonGroup(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new QRadioButton(items[i], this);
        // Each button's id in the group is its item index, so idClicked hands chosen the index
        // directly.
        group->addButton(button, i);
        buttons_.push_back(button);
    }
    // idClicked comes only from the user; chosen drops a click on the item already selected.
    connect(group, &QButtonGroup::idClicked, this, &RadioGroup::chosen);
    arrange();
}

void RadioGroup::setItemIndex(int index)
{
    // An index out of range is ignored, and index_ keeps its old value.
    if (index < 0 || index >= count())
        return;
    index_ = index;
    // setChecked is not a click, so idClicked does not fire and clicked() is not emitted from
    // code.
    buttons_[index]->setChecked(true);
}

void RadioGroup::chosen(int index)
{
    if (index == index_)
        return;
    index_ = index;
    emit clicked();
}

// The frame runs through the middle of a caption line (there is no caption); the items share
// the room below it in equal columns, 8 pixels in from the left edge.
void RadioGroup::arrange()
{
    const int n = count();
    // With no items perColumn would be 0, and the division below would fail.
    if (n == 0)
        return;
    const int lineHeight = fontMetrics().height();
    // Example: 5 items in 2 columns give 3 per column. With a room of 100 pixels the rows are 33
    // high, and the spare pixel (100 % 3 = 1) is split above and below, here 0 above.
    const int perColumn = (n + columns_ - 1) / columns_;
    const int columnWidth = (width() - 10) / columns_;
    const int room = height() - lineHeight - 5;
    const int rowHeight = room / perColumn;
    const int top = lineHeight + 1 + (room % perColumn) / 2;
    for (int i = 0; i < n; ++i) {
        buttons_[i]->setGeometry((i / perColumn) * columnWidth + 8,
                                 (i % perColumn) * rowHeight + top, columnWidth, rowHeight);
    }
}

void RadioGroup::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    arrange();
}

void RadioGroup::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        arrange();
}

void RadioGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The frame's top edge lies half a line down, matching the caption line that arrange keeps the
    // items below.
    const int top = fontMetrics().height() / 2 - 1;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(QRect(0, top, width() - 1, height() - top - 1));
}

} // namespace quorvant
