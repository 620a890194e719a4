// SPDX-License-Identifier: GPL-3.0-or-later
#include "control_kinds.h"

#include "application.h"
#include "controls.h"
#include "gauge.h"
#include "pictures.h"
#include "pictures/picture_view.h"
#include "selection/scroll_box.h"
#include "sizing/spin_text_policy.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <climits>
#include <stdexcept>
#include <string>

namespace quorvant {

QPushButton *makePushButton(const ControlEntry &entry, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8(entry.text), parent);
    // No focus, as drawn: its key reaches it from anywhere in the window instead.
    button->setFocusPolicy(Qt::NoFocus);
    // An empty shortcut text means the button gets no key of its own.
    if (*entry.shortcut) {
        // Works only while the button does. It clicks at once, not after a press drawn for a
        // moment as a button's own shortcut does: Escape meant as Stop must not land as Cancel
        // because the run ended in that moment.
        auto *key = new QShortcut(QKeySequence(QString::fromUtf8(entry.shortcut)), button);
        // The shortcut is a child of the button, so it goes when the button is destroyed.
        QObject::connect(key, &QShortcut::activated, button, &QPushButton::click);
        nameShortcut(*button);
    }
    // Only the Resize and Cancel pictures give the button an icon, each at its own size; any other
    // button shows its text alone.
    if (entry.picture == ControlPicture::Resize) {
        button->setIcon(resizePicture());
        button->setIconSize(QSize(25, 25));
    } else if (entry.picture == ControlPicture::Cancel) {
        button->setIcon(cancelPicture());
        button->setIconSize(QSize(24, 24));
    }
    return button;
}

AutoSizeLabel *makeLabel(const ControlEntry &, QWidget *parent)
{
    // Made empty and unplaced: applySettings later moves it to its bounds' corner and gives it its
    // text, but never sets its size.
    return new AutoSizeLabel({}, parent);
}

LinkLabel *makeLinkLabel(const ControlEntry &entry, QWidget *parent)
{
    // The link is blue with a hand cursor here; its underline comes from applySettings, which
    // underlines only link labels. The hint also becomes the description that screen readers read
    // after "Write to ".
    auto *link = new LinkLabel({}, parent);
    QPalette blue = link->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(blue);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleDescription(QStringLiteral("Write to ") + QString::fromUtf8(entry.hint));
    return link;
}

BevelPanel *makeBevelPanel(const ControlEntry &entry, QWidget *parent)
{
    return new BevelPanel(QString::fromUtf8(entry.text), parent);
}

PictureView *makeImageView(const ControlEntry &, QWidget *parent)
{
    return new PictureView(parent);
}

ScrollBox *makeScrollBox(const ControlEntry &, QWidget *parent)
{
    auto *box = new ScrollBox(parent);
    box->setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // a 2-pixel sunken border
    // Like the push buttons, the box never takes focus from the keyboard.
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

QWidget *makePanel(const ControlEntry &, QWidget *parent)
{
    return new QWidget(parent);
}

QTabWidget *makePageControl(const ControlEntry &, QWidget *parent)
{
    return new QTabWidget(parent);
}

QWidget *makeTabPage(const ControlEntry &entry, QWidget *parent)
{
    // A tab page must be made right after its page control, with that control as parent; anything
    // else throws a logic_error naming the entry.
    auto *pages = qobject_cast<QTabWidget *>(parent);
    if (!pages)
        throw std::logic_error(std::string("layout: a tab page outside a page control: ") +
                               entry.name);
    // Made without a parent: addTab gives it to the tab widget, which also sizes it, so
    // applySettings leaves its geometry alone.
    auto *page = new QWidget;
    pages->addTab(page, QString::fromUtf8(entry.text));
    return page;
}

RadioGroup *makeRadioGroup(const ControlEntry &entry, QWidget *parent)
{
    // The entry's text lists the choices separated by "|"; the first is chosen from the start.
    auto *group = new RadioGroup(QString::fromUtf8(entry.text).split(u'|'), 2, parent);
    group->setItemIndex(0);
    return group;
}

ModePanel *makeModePanel(const ControlEntry &, QWidget *parent)
{
    return new ModePanel(parent);
}

SpinEdit *makeSpinEdit(const ControlEntry &, QWidget *parent)
{
    auto *spin = new SpinEdit(parent);
    // Starts with the percent limits; other limits must be set by whoever uses it.
    spin->setLimits(kPercentSpinLimits);
    return spin;
}

QToolButton *makeLockToggle(const ControlEntry &, QWidget *parent)
{
    auto *toggle = new QToolButton(parent);
    toggle->setCheckable(true);
    // The toggle starts checked.
    toggle->setChecked(true);
    toggle->setAutoRaise(true);
    toggle->setFocusPolicy(Qt::NoFocus);
    const QPixmap chain = chainLinkPicture();
    QIcon icon;
    icon.addPixmap(chain, QIcon::Normal);
    icon.addPixmap(chain, QIcon::Disabled); // its row may be off; the picture stays as it is
    toggle->setIcon(icon);
    toggle->setIconSize(QSize(12, 17));
    toggle->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return toggle;
}

QLineEdit *makePixelEdit(const ControlEntry &, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(INT_MAX); // any text of any length
    return edit;
}

Gauge *makeGauge(const ControlEntry &, QWidget *parent)
{
    return new Gauge(parent);
}

QCheckBox *makeCheckBox(const ControlEntry &entry, QWidget *parent)
{
    return new QCheckBox(QString::fromUtf8(entry.text), parent);
}

QComboBox *makeComboBox(const ControlEntry &entry, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    // The entry's text lists the items separated by "|"; Qt shows the first one.
    combo->addItems(QString::fromUtf8(entry.text).split(u'|'));
    return combo;
}

QSpinBox *makeNumberSpin(const ControlEntry &, QWidget *parent)
{
    return new QSpinBox(parent);
}

QLineEdit *makeLineEdit(const ControlEntry &, QWidget *parent)
{
    return new QLineEdit(parent);
}

QPushButton *makeFocusButton(const ControlEntry &entry, QWidget *parent)
{
    return new QPushButton(QString::fromUtf8(entry.text), parent);
}

// Sets what every kind of control takes from its entry, after the make function has built it.
void applySettings(const ControlEntry &entry, QWidget *control)
{
    control->setObjectName(QString::fromUtf8(entry.name));
    // A font size of zero keeps the font the control inherits, and no bold or underline is
    // applied.
    if (entry.font) {
        QFont font = layoutFont(entry.font, entry.bold);
        font.setUnderline(entry.kind == ControlKind::LinkLabel);
        control->setFont(font);
    }
    const QString text = QString::fromUtf8(entry.text);
    // A label gets only its position and its text, never a size from the bounds; tab pages get no
    // geometry, and every other control takes its bounds whole.
    if (auto *label = qobject_cast<AutoSizeLabel *>(control)) {
        label->move(entry.bounds.topLeft());
        label->setText(text);
    } else if (entry.kind != ControlKind::TabPage) {
        control->setGeometry(entry.bounds);
    }
    // Every line edit, the pixel edit among them, starts with the entry's text.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    // An empty accessible name or hint is not set, so Qt's own name and no tooltip remain.
    if (*entry.accessibleName)
        control->setAccessibleName(QString::fromUtf8(entry.accessibleName));
    if (*entry.hint)
        control->setToolTip(QString::fromUtf8(entry.hint));
    // Enabling comes last, after everything else has been set.
    control->setEnabled(entry.enabled);
}

} // namespace quorvant
