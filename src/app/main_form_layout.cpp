// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form_layout.h"

#include "control_kinds.h"
#include "controls.h"
#include "gauge.h"
#include "output_page.h"
#include "pictures/picture_view.h"
#include "resize/scaler.h"
#include "selection/scroll_box.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>

#include <array>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorvant {
namespace {

using K = ControlKind;

// A row's `make`: makes its control into its member, which must be of the very class its kind
// makes, so that a row whose kind and member disagree does not compile.
template <auto Member, ControlKind Kind>
QWidget *makeInto(MainFormControls &controls, const ControlEntry &entry, QWidget *parent)
{
    using Made = decltype(make<Kind>(entry, parent));
    // `controls.*Member` names the member itself, so its type is a reference to the pointer and
    // the reference is stripped before the comparison. A row whose kind makes a different pointer
    // type than its member holds stops the build here. Checking this at compile time means a wrong
    // kind is never stored into a member through a cast.
    static_assert(std::is_same_v<std::remove_reference_t<decltype(controls.*Member)>, Made>,
                  "the row's kind makes a control of another class than its member's");
    // The control is made with its final parent already, so it is a child of that widget from the
    // start.
    Made control = make<Kind>(entry, parent);
    // The member is stored before returning, because later rows that name this member as their
    // parent read it back through controlOf while the build is still going.
    controls.*Member = control;
    return control;
}

// The parent lookup of a row: it reads the member as it stands while the controls are built, so it
// gives nullptr when the member's own row has not run yet.
template <auto Member> QWidget *controlOf(const MainFormControls &controls)
{
    // An unfilled member comes back as nullptr here, which buildControls turns into a logic_error
    // rather than a widget made without a parent.
    return controls.*Member;
}

// These name the enabled column of the table, so a row reads "kOff" instead of a bare false.
constexpr bool kOn = true, kOff = false;
// A parent with no accessor stands for the window itself: buildControls hands these rows the form,
// and parentsFirst skips them.
constexpr ControlParent kMainForm{kFormName, nullptr};

// A row names its control and its parent by their members of MainFormControls, each once: the
// member's name is also the row's name.
// clang-format off
#define CONTROL(member, kind) #member, K::kind, &makeInto<&MainFormControls::member, K::kind>
// The quoted name and the accessor come from the same token, so they cannot disagree. parentsFirst
// compares the name against the rows' names, and buildControls calls the accessor.
#define PARENT(member) ControlParent{#member, &controlOf<&MainFormControls::member>}
// clang-format on

// Positions are pixels on a screen of 96 dots per inch, where the window font's line is 13
// pixels high. Each row takes two lines (a button with a key three), laid out by hand so the
// table reads as one.
// clang-format off
constexpr ControlEntry kLayout[] = {
//   CONTROL(member, kind)               parent                bounds
//                       text, font, bold, enabled, accessible name, hint, picture, shortcut
    {CONTROL(btnSingleOpen, PushButton), kMainForm,            {16, 8, 95, 27},
                         "Select File ...", 13, false, kOn, "", "", ControlPicture::None,
                         "Ctrl+O"},
    {CONTROL(btnMultiOpen, PushButton),  kMainForm,            {128, 8, 153, 27},
                         "Select Multiple Files ...", 13, false, kOn, "", "", ControlPicture::None,
                         "Ctrl+Shift+O"},
    {CONTROL(lblFile, Label),            kMainForm,            {294, 13, 3, 16},
                         "", 13},
    {CONTROL(pnlImg, BevelPanel),        kMainForm,            {10, 40, 473, 441},
                         "ddddd", 11},
    {CONTROL(imgSingle, ImageView),      PARENT(pnlImg),       {0, 0, 473, 441},
                         "", 0, false, kOn, "Preview"},
    {CONTROL(scbThumb, ScrollBox),       PARENT(pnlImg),       {2, 2, 469, 437},
                         "", 0, false, kOn, "Thumbnails"},
    {CONTROL(pnlControl, Panel),         kMainForm,            {496, 48, 280, 369},
                         "", 11},
    {CONTROL(pcControls, PageControl),   PARENT(pnlControl),   {0, 0, 280, 297},
                         "", 13},
    {CONTROL(tsSize, TabPage),           PARENT(pcControls),   {},
                         "Size", 13},
    {CONTROL(pnlOrigDim, Panel),         PARENT(tsSize),       {0, 0, 272, 71},
                         "", 0},
    {CONTROL(lblorigdim, Label),         PARENT(pnlOrigDim),   {17, 23, 70, 32},
                         "   Original \nDimension :", 13},
    {CONTROL(lblOrigWidth, Label),       PARENT(pnlOrigDim),   {115, 15, 34, 16},
                         "Width", 13},
    {CONTROL(lblOrigWidthDim, Label),    PARENT(pnlOrigDim),   {115, 33, 8, 13},
                         "0", 11, true},
    {CONTROL(lblOrigX, Label),           PARENT(pnlOrigDim),   {173, 31, 10, 16},
                         "X", 13, true},
    {CONTROL(lblOrigHeight, Label),      PARENT(pnlOrigDim),   {216, 15, 39, 16},
                         "Height", 13},
    {CONTROL(lblOrigHeightDim, Label),   PARENT(pnlOrigDim),   {215, 33, 8, 13},
                         "0", 11, true},
    {CONTROL(Panel1, Panel),             PARENT(tsSize),       {0, 71, 272, 41},
                         "", 0},
    {CONTROL(rgSizeOption, RadioGroup),  PARENT(Panel1),       {0, 0, 272, 41},
                         "Percent|Pixel", 13},
    {CONTROL(pnlNewDimPer, ModePanel),   PARENT(tsSize),       {0, 112, 272, 71},
                         "", 0},
    {CONTROL(lblNewDimPer, Label),       PARENT(pnlNewDimPer), {15, 24, 70, 32},
                         "    New\nDimension :", 13},
    {CONTROL(lblWidthPer, Label),        PARENT(pnlNewDimPer), {121, 13, 12, 16},
                         "%", 13},
    {CONTROL(seNewWidthPer, SpinEdit),   PARENT(pnlNewDimPer), {108, 31, 53, 26},
                         "100", 13, false, kOn, "Width percentage"},
    {CONTROL(btnAspectMain, LockToggle), PARENT(pnlNewDimPer), {177, 34, 20, 20},
                         "", 0, false, kOn, "Lock the percentages' aspect ratio",
                         "Keep the height percentage equal to the width percentage"},
    {CONTROL(lblHeightPer, Label),       PARENT(pnlNewDimPer), {228, 13, 12, 16},
                         "%", 13},
    {CONTROL(seNewHeightPer, SpinEdit),  PARENT(pnlNewDimPer), {213, 31, 53, 26},
                         "100", 13, false, kOff, "Height percentage"},
    {CONTROL(pnlNewDimPix, ModePanel),   PARENT(tsSize),       {0, 183, 272, 71},
                         "", 0, false, kOff},
    {CONTROL(lblNewDimPix, Label),       PARENT(pnlNewDimPix), {17, 19, 70, 32},
                         "    Final\nDimension :", 13},
    {CONTROL(lblNewWidth, Label),        PARENT(pnlNewDimPix), {115, 19, 34, 16},
                         "Width", 13},
    {CONTROL(edtNewWidth, PixelEdit),    PARENT(pnlNewDimPix), {109, 35, 49, 24},
                         "0", 13, false, kOn, "New width"},
    {CONTROL(btnAspectPix, LockToggle),  PARENT(pnlNewDimPix), {177, 37, 20, 20},
                         "", 0, false, kOn, "Lock the pixel sizes' aspect ratio",
                         "Keep the final height in the photo's proportion to the width"},
    {CONTROL(lblNewHeight, Label),       PARENT(pnlNewDimPix), {216, 19, 39, 16},
                         "Height", 13},
    {CONTROL(edtNewHeight, PixelEdit),   PARENT(pnlNewDimPix), {211, 35, 49, 24},
                         "0", 13, false, kOff, "New height"},
    // The Output page, a row of 21 pixels for each choice.
    {CONTROL(tsOutput, TabPage),         PARENT(pcControls),   {},
                         "Output", 11},
    {CONTROL(chkFit, CheckBox),          PARENT(tsOutput),     {8, 3, 260, 20},
                         "Fit within the width and height (Pixel)", 11, false, kOn, "",
                         "In Pixel mode, fit each photo within the width and height, keeping "
                         "its shape"},
    {CONTROL(chkNeverEnlarge, CheckBox), PARENT(tsOutput),     {8, 24, 260, 20},
                         "Never enlarge", 11, false, kOn, "",
                         "A photo that would get larger keeps its own size (Percent, or Fit)"},
    {CONTROL(lblScaling, Label),         PARENT(tsOutput),     {8, 48, 44, 14},
                         "Scaling:", 11},
    {CONTROL(cbScaling, ScalerList),     PARENT(tsOutput),     {104, 45, 164, 20},
                         "", 11, false, kOn, "Scaling",
                         "Nearest neighbour: exact, for pixel art. Smooth (Lanczos3): for "
                         "photos, free of jagged edges"},
    {CONTROL(lblQuality, Label),         PARENT(tsOutput),     {8, 69, 40, 14},
                         "Quality:", 11},
    {CONTROL(spnQuality, NumberSpin),    PARENT(tsOutput),     {104, 66, 60, 20},
                         "", 11, false, kOn, "Quality"},
    {CONTROL(lblMetadata, Label),        PARENT(tsOutput),     {8, 90, 51, 14},
                         "Metadata:", 11},
    {CONTROL(cbMetadata, ComboBox),      PARENT(tsOutput),     {104, 87, 164, 20},
                         "Remove all|Keep, without location|Keep all", 11, false, kOn,
                         "Metadata"},
    {CONTROL(chkKeepDates, CheckBox),    PARENT(tsOutput),     {8, 108, 260, 20},
                         "Keep each photo's file date", 11, false, kOn, "",
                         "Outputs get their photos' modification times"},
    {CONTROL(lblNames, Label),           PARENT(tsOutput),     {8, 132, 38, 14},
                         "Names:", 11},
    {CONTROL(cbNames, ComboBox),         PARENT(tsOutput),     {104, 129, 164, 20},
                         "Same name|Pattern", 11, false, kOn, "Names"},
    {CONTROL(edtNamePattern, LineEdit),  PARENT(tsOutput),     {104, 150, 164, 20},
                         kDefaultNamePattern, 11, false, kOff, "Name pattern",
                         "Tokens: {name} {ext} {width} {height} {n}"},
    {CONTROL(lblNameExample, Label),     PARENT(tsOutput),     {104, 174, 118, 14},
                         "Example: IMG_0001.jpg", 11},
    {CONTROL(lblExisting, Label),        PARENT(tsOutput),     {8, 195, 68, 14},
                         "Existing files:", 11},
    {CONTROL(cbExisting, ComboBox),      PARENT(tsOutput),     {104, 192, 164, 20},
                         "Replace|Skip|Add a number", 11, false, kOn, "Existing files"},
    {CONTROL(chkSizeLimit, CheckBox),    PARENT(tsOutput),     {8, 213, 90, 20},
                         "At most", 11, false, kOn, "Size limit"},
    {CONTROL(spnSizeLimit, NumberSpin),  PARENT(tsOutput),     {104, 213, 70, 20},
                         "", 11, false, kOff, "Size limit in KB"},
    {CONTROL(lblSizeLimitUnit, Label),   PARENT(tsOutput),     {180, 216, 57, 14},
                         "KB per file", 11},
    {CONTROL(btnRestoreDefaults, FocusButton), PARENT(tsOutput), {150, 236, 118, 22},
                         "Restore defaults", 11},
    {CONTROL(Button1, PushButton),       PARENT(pnlControl),   {11, 304, 113, 57},
                         "Resize", 13, false, kOn, "", "", ControlPicture::Resize, "Ctrl+R"},
    {CONTROL(Button2, PushButton),       PARENT(pnlControl),   {163, 307, 105, 57},
                         "Cancel", 13, false, kOn, "", "", ControlPicture::Cancel, "Esc"},
    {CONTROL(ggProgress, Gauge),         kMainForm,            {504, 440, 257, 22},
                         "0%", 11, false, kOn, "Progress"},
    {CONTROL(lblAbt1, Label),            kMainForm,            {528, 464, 92, 16},
                         "Developed by: ", 13},
    {CONTROL(lblAbtlnk, LinkLabel),      kMainForm,            {624, 464, 130, 16},
                         kAuthor, 13, false, kOn, "", kContactAddress},
};
// clang-format on

#undef CONTROL
#undef PARENT

// Every member of MainFormControls (all pointers) is filled by exactly one row: as many rows as
// members, and no member named twice.
static_assert(std::size(kLayout) == sizeof(MainFormControls) / sizeof(QWidget *),
              "a control of MainFormControls without its row in the layout");
// This runs only at compile time. It compares each row with every row before it, a quadratic
// search that is fine for a table of this size. Together with the count check above, it means no
// member is filled twice and none is left unfilled, since CONTROL only accepts real members of
// MainFormControls.
consteval bool eachControlOnce()
{
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // The comparison goes through string_view, so it compares the characters; comparing
            // the two const char pointers would compare their addresses.
            if (std::string_view(kLayout[i].name) == kLayout[j].name)
                return false;
        }
    }
    return true;
}
// A duplicate row would make one control twice and overwrite the member, leaving the first widget
// unreachable through it.
static_assert(eachControlOnce(), "two rows of the layout make the same control");

// Every parent is made before its children.
consteval bool parentsFirst()
{
    // This is a compile-time check that the table order is a valid build order. buildControls
    // walks the rows in order and does no sorting of its own.
    for (std::size_t i = 0; i < std::size(kLayout); ++i) {
        // Rows placed on the window itself have no parent row to wait for.
        if (!kLayout[i].parent.control)
            continue;
        // Only rows before row i are searched. For example, imgSingle at index 4 finds pnlImg at
        // index 3, but a parent placed after its child, or never listed at all, leaves this false.
        bool before = false;
        // The parent's name is compared with each earlier row's name, which works because PARENT
        // and CONTROL both stringize the member's name.
        for (std::size_t j = 0; j < i; ++j)
            before = before || std::string_view(kLayout[i].parent.name) == kLayout[j].name;
        // With no earlier row making the parent, buildControls would read an unfilled member and
        // throw, so the build is refused here instead.
        if (!before)
            return false;
    }
    return true;
}
// This rejects at compile time what would otherwise be the logic_error in buildControls when the
// window opens.
static_assert(parentsFirst(), "a row of the layout comes before its parent's");

} // namespace

// The rows as the window is built from them: a list of the scalers shows the labels of the
// engine's table, in its order, so that a new scaler needs no row of its own here.
std::span<const ControlEntry> mainFormLayout()
{
    // The scaler labels are joined with a bar between them and none in front: labels "A" and "B"
    // give "A|B", one label gives just that label, and no labels give an empty string. The string
    // is kept static because the rows below keep pointers into it through c_str.
    static const std::string scalerLabels = [] {
        std::string labels;
        for (const ScalerRow &scaler : scalerRows())
            labels += (labels.empty() ? "" : "|") + std::string(scaler.label);
        return labels;
    }();
    // kLayout is constexpr and cannot be written to, so it is copied once into a static array that
    // can be. The copy lives for the whole program, so the span that is returned stays valid.
    static const auto rows = [] {
        std::array<ControlEntry, std::size(kLayout)> rows = std::to_array(kLayout);
        for (ControlEntry &row : rows) {
            // Only the scaler list's text is replaced. Every other row keeps its text from the
            // table.
            if (row.kind == K::ScalerList)
                row.text = scalerLabels.c_str();
        }
        return rows;
    }();
    // Both statics are built on the first call, scalerLabels first, in declaration order. Later
    // calls return the same rows without rebuilding them.
    return rows;
}

// The controls are made in the order of `layout`, so a layout must list each parent before its
// children, as parentsFirst proves for kLayout. Each row's make fills its member of `controls`.
void buildControls(QWidget *form, std::span<const ControlEntry> layout, MainFormControls &controls)
{
    for (const ControlEntry &entry : layout) {
        // A row with no parent accessor goes straight onto the form. Otherwise the parent is
        // whatever its member holds at this point in the walk.
        QWidget *parent = entry.parent.control ? entry.parent.control(controls) : form;
        // This is only reached when a parent's row has not run yet. It stops the build instead of
        // making a control with no parent widget.
        if (!parent)
            throw std::logic_error(std::string("layout: no parent for ") + entry.name);
        // make has already stored the control in its member, so applySettings only gets the made
        // control together with the row it came from.
        applySettings(entry, entry.make(controls, entry, parent));
    }
}

} // namespace quorvant
