#include "scroll_box.h"

#include <QChildEvent>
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

bool ScrollBox::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == content_) {
        if (event->type() == QEvent::ChildAdded) {
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        } else if (event->type() == QEvent::ChildRemoved) {
            followExtent();
        }
    } else if (watched->parent() == content_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            followExtent();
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
