// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>

#include <span>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace quorvant {

class AutoSizeLabel;
class BevelPanel;
class Gauge;
class LinkLabel;
class ModePanel;
class PictureView;
class RadioGroup;
class ScrollBox;
class SpinEdit;

// The controls of the main window, each made by its row of the layout (mainFormLayout) and
// owned through Qt's parent tree; each also has its member's name as its object name. Every
// member is a pointer to a control, and every row fills one member: the layout's table is
// checked against this struct when it compiles.
struct MainFormControls
{
    QPushButton *btnSingleOpen = nullptr;
    QPushButton *btnMultiOpen = nullptr;
    AutoSizeLabel *lblFile = nullptr;
    BevelPanel *pnlImg = nullptr;
    PictureView *imgSingle = nullptr; // the preview, holding the single selection's picture
    ScrollBox *scbThumb = nullptr;
    QWidget *pnlControl = nullptr;
    QTabWidget *pcControls = nullptr;
    QWidget *tsSize = nullptr;
    QWidget *pnlOrigDim = nullptr;
    AutoSizeLabel *lblorigdim = nullptr;
    AutoSizeLabel *lblOrigWidth = nullptr;
    AutoSizeLabel *lblOrigWidthDim = nullptr;
    AutoSizeLabel *lblOrigX = nullptr;
    AutoSizeLabel *lblOrigHeight = nullptr;
    AutoSizeLabel *lblOrigHeightDim = nullptr;
    QWidget *Panel1 = nullptr;
    RadioGroup *rgSizeOption = nullptr;
    ModePanel *pnlNewDimPer = nullptr;
    AutoSizeLabel *lblNewDimPer = nullptr;
    AutoSizeLabel *lblWidthPer = nullptr;
    SpinEdit *seNewWidthPer = nullptr;
    QToolButton *btnAspectMain = nullptr;
    AutoSizeLabel *lblHeightPer = nullptr;
    SpinEdit *seNewHeightPer = nullptr;
    ModePanel *pnlNewDimPix = nullptr;
    AutoSizeLabel *lblNewDimPix = nullptr;
    AutoSizeLabel *lblNewWidth = nullptr;
    QLineEdit *edtNewWidth = nullptr;
    QToolButton *btnAspectPix = nullptr;
    AutoSizeLabel *lblNewHeight = nullptr;
    QLineEdit *edtNewHeight = nullptr;
    // The "Output" page: how outputs are sized within the Size page's pixels, encoded, named and
    // written (output_page.h).
    QWidget *tsOutput = nullptr;
    QCheckBox *chkFit = nullptr;
    QCheckBox *chkNeverEnlarge = nullptr;
    AutoSizeLabel *lblScaling = nullptr;
    QComboBox *cbScaling = nullptr;
    AutoSizeLabel *lblQuality = nullptr;
    QSpinBox *spnQuality = nullptr;
    AutoSizeLabel *lblMetadata = nullptr;
    QComboBox *cbMetadata = nullptr;
    QCheckBox *chkKeepDates = nullptr;
    AutoSizeLabel *lblNames = nullptr;
    QComboBox *cbNames = nullptr;
    QLineEdit *edtNamePattern = nullptr;
    AutoSizeLabel *lblNameExample = nullptr;
    AutoSizeLabel *lblExisting = nullptr;
    QComboBox *cbExisting = nullptr;
    QCheckBox *chkSizeLimit = nullptr;
    QSpinBox *spnSizeLimit = nullptr;
    AutoSizeLabel *lblSizeLimitUnit = nullptr;
    QPushButton *btnRestoreDefaults = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    Gauge *ggProgress = nullptr;
    AutoSizeLabel *lblAbt1 = nullptr;
    LinkLabel *lblAbtlnk = nullptr;
};

// What kind of control a row of the layout makes; it makes a control of one class (see `make`
// in main_form_layout.cpp), which must be the class of the row's member.
enum class ControlKind {
    PushButton,  // a push button that takes no focus, with its picture beside the caption
    Label,       // sizes itself to its text: only its place is fixed
    LinkLabel,   // a label used as a link: blue, underlined, a hand over it, its hint a tooltip
    BevelPanel,  // a panel with a double sunken bevel and its caption in the middle
    ImageView,   // draws its picture by the proportional fit
    ScrollBox,   // a scroll box with a single sunken border, following its children
    Panel,       // a plain panel without bevel
    PageControl, // a page control
    TabPage,     // a tab page of its page control, filling the page area; the text is its tab
    RadioGroup,  // the items in the text, "|" between them, in two columns; the first selected
    ModePanel,   // a panel whose controls take input only while it is enabled
    SpinEdit,    // a percentage: 0 to 1000, at most 3 typed characters
    LockToggle,  // a flat toggle with the chain link, pressed, taking no focus
    PixelEdit,   // a single-line edit without a length limit
    Gauge,       // the progress gauge
    CheckBox,    // a check box with its caption, unchecked
    ComboBox,    // a drop-down list of the items in the text, "|" between them; the first chosen
    ScalerList,  // a drop-down list of the scalers' labels, in the order of the engine's table
    NumberSpin,  // a spin box of whole numbers (its range is set by the page that owns it)
    LineEdit,    // a single-line edit
    FocusButton, // a push button reached by Tab, as the buttons of a page are
};

// The picture a button carries.
enum class ControlPicture { None, Resize, Cancel };

// Where a row's control goes: the window itself (no member), or the control of a row before it.
struct ControlParent
{
    const char *name;
    QWidget *(*control)(const MainFormControls &); // null for the window
};

// One control of the main window: the window is built from these rows, in order, and nothing
// else states where a control stands or what it says.
struct ControlEntry
{
    // The member of MainFormControls the row fills, as its name (also the control's object
    // name) and as the function that makes the control, of the class its kind says, into it.
    // The layout's table gives all three from one mention of the member.
    const char *name;
    ControlKind kind;
    QWidget *(*make)(MainFormControls &controls, const ControlEntry &entry, QWidget *parent);
    ControlParent parent;
    QRect bounds;          // within the parent's client area; a label's size is its text's
    const char *text = ""; // a caption, an edit's text, or what the control shows at first
    int font = 0;          // pixel height; 0 where the parent's font is used
    bool bold = false;
    bool enabled = true; // by itself, whatever its parent
    const char *accessibleName = "";
    const char *hint = ""; // shown as a tooltip
    ControlPicture picture = ControlPicture::None;
    // A push button's key, as QKeySequence reads it ("Ctrl+O"); named in its tooltip and its
    // accessible description.
    const char *shortcut = "";
};

// The rows of the main window, parents before their children.
std::span<const ControlEntry> mainFormLayout();

// The name of the window the layout is made for.
inline constexpr const char *kFormName = "MainForm";
// The credit link: the author's name, and the contact address its mail link writes to.
inline constexpr const char *kAuthor = "Quorvant team";
inline constexpr const char *kContactAddress = "quorvant@example.org";

// Builds every control of `layout` as a child of `form` or of a control built before it, into
// its member of `controls`.
void buildControls(QWidget *form, std::span<const ControlEntry> layout,
                   MainFormControls &controls);

} // namespace quorvant
