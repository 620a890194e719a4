#pragma once

#include <QRect>

#include <map>
#include <span>
#include <string>

class QWidget;

namespace quorvant {

// What kind of control a row of the layout makes.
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
};

// The picture a button carries.
enum class ControlPicture { None, Resize, Cancel };

// One control of the main window: the window is built from these rows, in order, and nothing
// else states where a control stands or what it says.
struct ControlEntry
{
    const char *name;
    ControlKind kind;
    const char *parent;    // "MainForm" for the window itself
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

// Builds every control of `layout` as a child of `form` or of a control built before it, and
// returns them by name.
std::map<std::string, QWidget *> buildControls(QWidget *form,
                                               std::span<const ControlEntry> layout);

} // namespace quorvant
