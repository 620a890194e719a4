// SPDX-License-Identifier: GPL-3.0-or-later
#include "scroll_box.h"

#include <QChildEvent>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>

namespace quorvant {

ScrollBox::ScrollBox(QWidget *parent) : QScrollArea(parent), content_(new QWidget)
{
    content_->setObjectName(QStringLiteral("content"));
    content_->resize(0, 0);
    content_->installEventFilter(this);
    setWidget(content_);
    for (QScrollBar *bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setSingleStep(kArrowStep);
        bar->setTracking(false);
    }
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

QPoint ScrollBox::contentPoint(QPoint visible) const
{
    return visible + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QSize ScrollBox::extent() const
{
    int right = 0;
    int bottom = 0;
    for (const QObject *child : content_->children()) {
        const auto *w = qobject_cast<const QWidget *>(child);
        if (!w || w->isHidden())
            continue;
        right = std::max(right, w->geometry().right() + 1);
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    return {right, bottom};
}

void ScrollBox::followExtent()
{
    const QSize size = extent();
    if (content_->size() != size)
        content_->resize(size); // the scroll area sets its bars from the content's size
}

// A grid that grows by a row at a time must not look at every thumbnail for each new one: a
// child that only adds to the extent grows it, and only one that stood at its edge and drew
// back from it (or went) has the extent counted again, since it may have been what held it out.
void ScrollBox::followChild(const QWidget &child, const QRect &before)
{
    const QSize size = content_->size();
    const QRect now = child.isHidden() ? QRect() : child.geometry();
    const bool leftRightEdge = before.isValid() && before.right() + 1 >= size.width() &&
                               (!now.isValid() || now.right() < before.right());
    const bool leftBottomEdge = before.isValid() && before.bottom() + 1 >= size.height() &&
                                (!now.isValid() || now.bottom() < before.bottom());
    if (leftRightEdge || leftBottomEdge) {
        followExtent();
        return;
    }
    if (!now.isValid())
        return;
    const QSize grown(std::max(size.width(), child.geometry().right() + 1),
                      std::max(size.height(), child.geometry().bottom() + 1));
    if (grown != size)
        content_->resize(grown);
}

bool ScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == content_) {
        if (event->type() == QEvent::ChildAdded) {
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        } else if (event->type() == QEvent::ChildRemoved) {
            followExtent();
        }
    } else if (watched->parent() == content_) {
        const auto *child = static_cast<const QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Move:
            followChild(*child, QRect(static_cast<QMoveEvent *>(event)->oldPos(), child->size()));
            break;
        case QEvent::Resize:
            followChild(*child,
                        QRect(child->pos(), static_cast<QResizeEvent *>(event)->oldSize()));
            break;
        case QEvent::Show:
            followChild(*child, {});
            break;
        case QEvent::Hide:
            followChild(*child, child->geometry());
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void ScrollBox::showEvent(QShowEvent *event)
{
    // Children placed while the box was hidden told nobody: their moves wait for a show.
    followExtent();
    QScrollArea::showEvent(event);
}

} // namespace quorvant
