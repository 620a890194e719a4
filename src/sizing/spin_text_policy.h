// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sizing/dimension_rules.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvant {

// What a spin edit holds and how much may be typed into it.
struct SpinLimits
{
    SpinRange range;
    int maxTypedLength = 0; // 0: no limit
};

// A percentage: 0 to 1000, of which at most three characters can be typed ("1000" only comes
// from the arrows).
inline constexpr SpinLimits kPercentSpinLimits{{kMinPercent, kMaxPercent}, 3};

// A key press as the spin edit sees it, toolkit aside.
struct SpinKeyPress
{
    enum Key { Up, Down, Enter, Paste, Other };
    Key key = Other;
    bool modified = false;     // any modifier held, the keypad's aside
    bool command = false;      // Ctrl, Alt or Meta held
    std::u16string_view typed; // the text the key would type
};

// What the spin edit does with a key press.
enum class SpinKeyAction {
    StepUp,
    StepDown,
    Paste,  // the clipboard, through paste()
    Refuse, // the warning beep; the text stays
    Type,   // the field types what the key types
    Edit,   // an editing or navigation key, or a shortcut: the field's own business
};

// What a paste puts into the text.
struct SpinPaste
{
    std::u16string inserted;
    bool cut = false; // the clipboard held more than there was room for: beep
};

// Every decision of a spin edit, kept apart from the widget: which keys it takes, how much can
// be typed or pasted, what a step writes and what leaving it does. Like QSpinBox it writes
// clamped values, but unlike it a typed text is kept as typed (unclamped, hexadecimal forms
// included) until the focus leaves.
class SpinTextPolicy
{
public:
    explicit SpinTextPolicy(SpinLimits limits = kPercentSpinLimits,
                            std::u16string decimalSeparator = u".");

    const SpinLimits &limits() const { return limits_; }
    // The decimal separator of the user's locale, which may be typed like a digit.
    void setDecimalSeparator(std::u16string separator) { separator_ = std::move(separator); }

    // `length` and `selected`: the sizes of the text and of its selection, which typing
    // replaces.
    SpinKeyAction onKey(const SpinKeyPress &press, int length, int selected) const;
    // The clipboard's first line, cut to the room that typing has.
    SpinPaste paste(std::u16string_view clipboard, int length, int selected) const;

    std::int32_t value(std::string_view text) const;
    std::string textFor(std::int64_t value) const;
    // What an arrow or the Up/Down key writes: the value plus `steps`, clamped.
    std::string stepped(std::string_view text, int steps) const;
    // What leaving for another control writes: the clamped value of a number out of the range;
    // nothing for a number in it or a text that is no number.
    std::optional<std::string> onLeave(std::string_view text) const;

private:
    bool typable(char16_t c) const;
    int roomForTyping(int length, int selected) const;

    SpinLimits limits_;
    std::u16string separator_;
};

} // namespace quorvant
