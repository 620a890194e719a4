// SPDX-License-Identifier: GPL-3.0-or-later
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
            refreshLook(child, false);
        }
    } else if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            refreshLook(child, true);
    }
    return QWidget::event(event);
}

// A child switched on or off by itself while the panel is off gets no event (its state as Qt
// sees it does not change), so its look is settled when it is painted.
bool ModePanel::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::Paint || event->type() == QEvent::EnabledChange) &&
        watched->parent() == this)
        refreshLook(static_cast<QWidget *>(watched), false);
    return QWidget::eventFilter(watched, event);
}

// Qt paints whatever is disabled, by itself or through its parent, with the Disabled colour
// group. A child that is not disabled by itself gets a palette whose Disabled group is the
// normal one, so switching the panel off leaves its look alone.
void ModePanel::refreshLook(QWidget *child, bool force)
{
    // Only this panel sets the palette of its children: having one means having the normal look.
    const bool disabledLook = child->testAttribute(Qt::WA_ForceDisabled);
    if (refreshing_ || (!force && child->testAttribute(Qt::WA_SetPalette) != disabledLook))
        return;
    refreshing_ = true;
    if (disabledLook) {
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
