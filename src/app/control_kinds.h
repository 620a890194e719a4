// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How a row of the main window's layout (main_form_layout.h) becomes its control: one maker per
// kind of control, and the settings every control takes from its row.

#include "main_form_layout.h"

namespace quorvant {

// The makers, one per kind, each making the class its kind names (see ControlKind).
QPushButton *makePushButton(const ControlEntry &entry, QWidget *parent);
AutoSizeLabel *makeLabel(const ControlEntry &entry, QWidget *parent);
LinkLabel *makeLinkLabel(const ControlEntry &entry, QWidget *parent);
BevelPanel *makeBevelPanel(const ControlEntry &entry, QWidget *parent);
PictureView *makeImageView(const ControlEntry &entry, QWidget *parent);
ScrollBox *makeScrollBox(const ControlEntry &entry, QWidget *parent);
QWidget *makePanel(const ControlEntry &entry, QWidget *parent);
QTabWidget *makePageControl(const ControlEntry &entry, QWidget *parent);
QWidget *makeTabPage(const ControlEntry &entry, QWidget *parent);
RadioGroup *makeRadioGroup(const ControlEntry &entry, QWidget *parent);
ModePanel *makeModePanel(const ControlEntry &entry, QWidget *parent);
SpinEdit *makeSpinEdit(const ControlEntry &entry, QWidget *parent);
QToolButton *makeLockToggle(const ControlEntry &entry, QWidget *parent);
QLineEdit *makePixelEdit(const ControlEntry &entry, QWidget *parent);
Gauge *makeGauge(const ControlEntry &entry, QWidget *parent);
QCheckBox *makeCheckBox(const ControlEntry &entry, QWidget *parent);
QComboBox *makeComboBox(const ControlEntry &entry, QWidget *parent);
QSpinBox *makeNumberSpin(const ControlEntry &entry, QWidget *parent);
QLineEdit *makeLineEdit(const ControlEntry &entry, QWidget *parent);
QPushButton *makeFocusButton(const ControlEntry &entry, QWidget *parent);

// The control of a row of kind `Kind`, of the class that kind makes.
template <ControlKind Kind> auto *make(const ControlEntry &entry, QWidget *parent)
{
    using K = ControlKind;
    if constexpr (Kind == K::PushButton) {
        return makePushButton(entry, parent);
    } else if constexpr (Kind == K::Label) {
        return makeLabel(entry, parent);
    } else if constexpr (Kind == K::LinkLabel) {
        return makeLinkLabel(entry, parent);
    } else if constexpr (Kind == K::BevelPanel) {
        return makeBevelPanel(entry, parent);
    } else if constexpr (Kind == K::ImageView) {
        return makeImageView(entry, parent);
    } else if constexpr (Kind == K::ScrollBox) {
        return makeScrollBox(entry, parent);
    } else if constexpr (Kind == K::Panel) {
        return makePanel(entry, parent);
    } else if constexpr (Kind == K::PageControl) {
        return makePageControl(entry, parent);
    } else if constexpr (Kind == K::TabPage) {
        return makeTabPage(entry, parent);
    } else if constexpr (Kind == K::RadioGroup) {
        return makeRadioGroup(entry, parent);
    } else if constexpr (Kind == K::ModePanel) {
        return makeModePanel(entry, parent);
    } else if constexpr (Kind == K::SpinEdit) {
        return makeSpinEdit(entry, parent);
    } else if constexpr (Kind == K::LockToggle) {
        return makeLockToggle(entry, parent);
    } else if constexpr (Kind == K::PixelEdit) {
        return makePixelEdit(entry, parent);
    } else if constexpr (Kind == K::CheckBox) {
        return makeCheckBox(entry, parent);
    } else if constexpr (Kind == K::ComboBox || Kind == K::ScalerList) {
        return makeComboBox(entry, parent);
    } else if constexpr (Kind == K::NumberSpin) {
        return makeNumberSpin(entry, parent);
    } else if constexpr (Kind == K::LineEdit) {
        return makeLineEdit(entry, parent);
    } else if constexpr (Kind == K::FocusButton) {
        return makeFocusButton(entry, parent);
    } else {
        static_assert(Kind == K::Gauge, "a kind of control that nothing makes");
        return makeGauge(entry, parent);
    }
}

// Gives a control made from `entry` the row's object name, font, place, text, accessible name,
// hint and enabled state. The font comes first: a label sizes itself to its text in its own
// font.
void applySettings(const ControlEntry &entry, QWidget *control);

} // namespace quorvant
