#include "main_form_layout.h"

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

#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>

#include <climits>
#include <stdexcept>

namespace quorvant {
namespace {

using K = ControlKind;
constexpr bool kOn = true, kOff = false;

// Positions are pixels on a screen of 96 dots per inch, where the window font's line is 13
// pixels high. Each row takes two lines (a button with a key three), laid out by hand so the
// table reads as one.
// clang-format off
constexpr ControlEntry kLayout[] = {
//   name                kind            parent          bounds
//                       text, font, bold, enabled, accessible name, hint, picture, shortcut
    {"btnSingleOpen",    K::PushButton,  "MainForm",     {16, 8, 95, 27},
                         "Select File ...", 13, false, kOn, "", "", ControlPicture::None,
                         "Ctrl+O"},
    {"btnMultiOpen",     K::PushButton,  "MainForm",     {128, 8, 153, 27},
                         "Select Multiple Files ...", 13, false, kOn, "", "", ControlPicture::None,
                         "Ctrl+Shift+O"},
    {"lblFile",          K::Label,       "MainForm",     {294, 13, 3, 16},
                         "", 13},
    {"pnlImg",           K::BevelPanel,  "MainForm",     {10, 40, 473, 441},
                         "ddddd", 11},
    {"imgSingle",        K::ImageView,   "pnlImg",       {0, 0, 473, 441},
                         "", 0, false, kOn, "Preview"},
    {"scbThumb",         K::ScrollBox,   "pnlImg",       {2, 2, 469, 437},
                         "", 0, false, kOn, "Thumbnails"},
    {"pnlControl",       K::Panel,       "MainForm",     {496, 48, 280, 369},
                         "", 11},
    {"pcControls",       K::PageControl, "pnlControl",   {0, 0, 280, 297},
                         "", 13},
    {"tsSize",           K::TabPage,     "pcControls",   {},
                         "Size", 13},
    {"pnlOrigDim",       K::Panel,       "tsSize",       {0, 0, 272, 71},
                         "", 0},
    {"lblorigdim",       K::Label,       "pnlOrigDim",   {17, 23, 70, 32},
                         "   Original \nDimension :", 13},
    {"lblOrigWidth",     K::Label,       "pnlOrigDim",   {115, 15, 34, 16},
                         "Width", 13},
    {"lblOrigWidthDim",  K::Label,       "pnlOrigDim",   {115, 33, 8, 13},
                         "0", 11, true},
    {"lblOrigX",         K::Label,       "pnlOrigDim",   {173, 31, 10, 16},
                         "X", 13, true},
    {"lblOrigHeight",    K::Label,       "pnlOrigDim",   {216, 15, 39, 16},
                         "Height", 13},
    {"lblOrigHeightDim", K::Label,       "pnlOrigDim",   {215, 33, 8, 13},
                         "0", 11, true},
    {"Panel1",           K::Panel,       "tsSize",       {0, 71, 272, 41},
                         "", 0},
    {"rgSizeOption",     K::RadioGroup,  "Panel1",       {0, 0, 272, 41},
                         "Percent|Pixel", 13},
    {"pnlNewDimPer",     K::ModePanel,   "tsSize",       {0, 112, 272, 71},
                         "", 0},
    {"lblNewDimPer",     K::Label,       "pnlNewDimPer", {15, 24, 70, 32},
                         "    New\nDimension :", 13},
    {"lblWidthPer",      K::Label,       "pnlNewDimPer", {121, 13, 12, 16},
                         "%", 13},
    {"seNewWidthPer",    K::SpinEdit,    "pnlNewDimPer", {108, 31, 53, 26},
                         "100", 13, false, kOn, "Width percentage"},
    {"btnAspectMain",    K::LockToggle,  "pnlNewDimPer", {177, 34, 20, 20},
                         "", 0, false, kOn, "Lock aspect ratio"},
    {"lblHeightPer",     K::Label,       "pnlNewDimPer", {228, 13, 12, 16},
                         "%", 13},
    {"seNewHeightPer",   K::SpinEdit,    "pnlNewDimPer", {213, 31, 53, 26},
                         "100", 13, false, kOff, "Height percentage"},
    {"pnlNewDimPix",     K::ModePanel,   "tsSize",       {0, 183, 272, 71},
                         "", 0, false, kOff},
    {"lblNewDimPix",     K::Label,       "pnlNewDimPix", {17, 19, 70, 32},
                         "    Final\nDimension :", 13},
    {"lblNewWidth",      K::Label,       "pnlNewDimPix", {115, 19, 34, 16},
                         "Width", 13},
    {"edtNewWidth",      K::PixelEdit,   "pnlNewDimPix", {109, 35, 49, 24},
                         "0", 13, false, kOn, "New width"},
    {"btnAspectPix",     K::LockToggle,  "pnlNewDimPix", {177, 37, 20, 20},
                         "", 0, false, kOn, "Lock aspect ratio"},
    {"lblNewHeight",     K::Label,       "pnlNewDimPix", {216, 19, 39, 16},
                         "Height", 13},
    {"edtNewHeight",     K::PixelEdit,   "pnlNewDimPix", {211, 35, 49, 24},
                         "0", 13, false, kOff, "New height"},
    {"Button1",          K::PushButton,  "pnlControl",   {11, 304, 113, 57},
                         "Resize", 13, false, kOn, "", "", ControlPicture::Resize, "Ctrl+R"},
    {"Button2",          K::PushButton,  "pnlControl",   {163, 307, 105, 57},
                         "Cancel", 13, false, kOn, "", "", ControlPicture::Cancel, "Esc"},
    {"ggProgress",       K::Gauge,       "MainForm",     {504, 440, 257, 22},
                         "0%", 11, false, kOn, "Progress"},
    {"lblAbt1",          K::Label,       "MainForm",     {528, 464, 92, 16},
                         "Developed by: ", 13},
    {"lblAbtlnk",        K::LinkLabel,   "MainForm",     {624, 464, 130, 16},
                         kAuthor, 13, false, kOn, "", kContactAddress},
};
// clang-format on

QPushButton *pushButton(const ControlEntry &entry, QWidget *parent)
{
    auto *button = new QPushButton(QString::fromUtf8(entry.text), parent);
    // No focus, as drawn: its key reaches it from anywhere in the window instead.
    button->setFocusPolicy(Qt::NoFocus);
    if (*entry.shortcut) {
        // Works only while the button does. It clicks at once, not after a press drawn for a
        // moment as a button's own shortcut does: Escape meant as Stop must not land as Cancel
        // because the run ended in that moment.
        auto *key = new QShortcut(QKeySequence(QString::fromUtf8(entry.shortcut)), button);
        QObject::connect(key, &QShortcut::activated, button, &QPushButton::click);
        nameShortcut(*button);
    }
    if (entry.picture == ControlPicture::Resize) {
        button->setIcon(resizePicture());
        button->setIconSize(QSize(25, 25));
    } else if (entry.picture == ControlPicture::Cancel) {
        button->setIcon(cancelPicture());
        button->setIconSize(QSize(24, 24));
    }
    return button;
}

LinkLabel *linkLabel(const ControlEntry &entry, QWidget *parent)
{
    auto *link = new LinkLabel({}, parent);
    QPalette blue = link->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    link->setPalette(blue);
    link->setCursor(Qt::PointingHandCursor);
    link->setAccessibleDescription(QStringLiteral("Write to ") + QString::fromUtf8(entry.hint));
    return link;
}

ScrollBox *scrollBox(QWidget *parent)
{
    auto *box = new ScrollBox(parent);
    box->setFrameStyle(QFrame::WinPanel | QFrame::Sunken); // a 2-pixel sunken border
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

RadioGroup *radioGroup(const ControlEntry &entry, QWidget *parent)
{
    auto *group = new RadioGroup(QString::fromUtf8(entry.text).split(u'|'), 2, parent);
    group->setItemIndex(0);
    return group;
}

SpinEdit *spinEdit(QWidget *parent)
{
    auto *spin = new SpinEdit(parent);
    spin->setLimits(kPercentSpinLimits);
    return spin;
}

QToolButton *lockToggle(QWidget *parent)
{
    auto *toggle = new QToolButton(parent);
    toggle->setCheckable(true);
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

QLineEdit *pixelEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(INT_MAX); // any text of any length
    return edit;
}

QWidget *make(const ControlEntry &entry, QWidget *parent)
{
    switch (entry.kind) {
    case K::PushButton:
        return pushButton(entry, parent);
    case K::Label:
        return new AutoSizeLabel({}, parent);
    case K::LinkLabel:
        return linkLabel(entry, parent);
    case K::BevelPanel:
        return new BevelPanel(QString::fromUtf8(entry.text), parent);
    case K::ImageView:
        return new PictureView(parent);
    case K::ScrollBox:
        return scrollBox(parent);
    case K::Panel:
        return new QWidget(parent);
    case K::PageControl:
        return new QTabWidget(parent);
    case K::TabPage: {
        auto *pages = qobject_cast<QTabWidget *>(parent);
        if (!pages)
            throw std::logic_error(std::string("layout: a tab page outside a page control: ") +
                                   entry.name);
        auto *page = new QWidget;
        pages->addTab(page, QString::fromUtf8(entry.text));
        return page;
    }
    case K::RadioGroup:
        return radioGroup(entry, parent);
    case K::ModePanel:
        return new ModePanel(parent);
    case K::SpinEdit:
        return spinEdit(parent);
    case K::LockToggle:
        return lockToggle(parent);
    case K::PixelEdit:
        return pixelEdit(parent);
    case K::Gauge:
        return new Gauge(parent);
    }
    throw std::logic_error("unknown control kind");
}

// The font first: a label sizes itself to its text in its own font.
void applySettings(const ControlEntry &entry, QWidget *control)
{
    control->setObjectName(QString::fromUtf8(entry.name));
    if (entry.font) {
        QFont font = layoutFont(entry.font, entry.bold);
        font.setUnderline(entry.kind == K::LinkLabel);
        control->setFont(font);
    }
    const QString text = QString::fromUtf8(entry.text);
    if (auto *label = qobject_cast<AutoSizeLabel *>(control)) {
        label->move(entry.bounds.topLeft());
        label->setText(text);
    } else if (entry.kind != K::TabPage) {
        control->setGeometry(entry.bounds);
    }
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    if (*entry.accessibleName)
        control->setAccessibleName(QString::fromUtf8(entry.accessibleName));
    if (*entry.hint)
        control->setToolTip(QString::fromUtf8(entry.hint));
    control->setEnabled(entry.enabled);
}

} // namespace

std::span<const ControlEntry> mainFormLayout()
{
    return kLayout;
}

std::map<std::string, QWidget *> buildControls(QWidget *form, std::span<const ControlEntry> layout)
{
    std::map<std::string, QWidget *> built{{kFormName, form}};
    for (const ControlEntry &entry : layout) {
        const auto parent = built.find(entry.parent);
        if (parent == built.end())
            throw std::logic_error(std::string("layout: no parent for ") + entry.name);
        QWidget *control = make(entry, parent->second);
        applySettings(entry, control);
        built.emplace(entry.name, control);
    }
    return built;
}

} // namespace quorvant
