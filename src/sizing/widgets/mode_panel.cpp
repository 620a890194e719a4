#include "mode_panel.h"

#include <QChildEvent>
#include <QEvent>

namespace quorvant {

ModePanel::ModePanel(QWidget *parent) : QWidget(parent) {}

bool ModePanel::event(QEvent *event)
{
    if (event->type() == QEvent::ChildPolished) {
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child())) {
            child->installEventFilter(this);
            refreshLook(child);
        }
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            refreshLook(child);
    }
    return QWidget::event(event);
}

bool ModePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::EnabledChange && watched->parent() == this)
        refreshLook(static_cast<QWidget *>(watched));
    return QWidget::eventFilter(watched, event);
}

// Qt paints whatever is disabled, by itself or through its parent, with the Disabled colour
// group. A child that is not disabled by itself gets a palette whose Disabled group is the
// normal one, so switching the panel off leaves its look alone.
void ModePanel::refreshLook(QWidget *child)
{
    if (refreshing_)
        return;
    refreshing_ = true;
    if (child->testAttribute(Qt::WA_ForceDisabled)) {
        child->setPalette(QPalette());
    } else {
        QPalette look = palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            look.setBrush(QPalette::Disabled, r, look.brush(QPalette::Active, r));
        }
        child->setPalette(look);
    }
    refreshing_ = false;
}

} // namespace quorvant
