// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/limits.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvant {

class Reporter;
class SizeInputs;
class TextInput;

// The values a spin edit holds; a percentage's unless told otherwise.
struct SpinRange
{
    int min = kMinPercent;
    int max = kMaxPercent;
};

// The value of a spin edit: its text as an integer, or the minimum (0 for a percentage) when
// the text is not one. Not clamped: a typed "-5" reads as -5.
std::int32_t spinEditValue(std::string_view text, SpinRange range = {});

// The text a spin edit holds after a value is written into it: clamped into the range
// (0..1000 for a percentage).
std::string spinEditText(std::int64_t value, SpinRange range = {});

// The decimal text the rules write for a computed size. A value beyond the 32-bit range, which
// only inputs far outside what the window allows can produce, is written as the nearest 32-bit
// value: the text always parses, a huge width is refused as too large like any other, and the
// aspect rule settles (a text that the validation reset to "0" would make it write the same
// out-of-range height again, for ever).
std::string sizeText(std::int64_t value);

// The rules that keep the target size (the two pixel edits) in step with the other size
// inputs. They keep no state of their own and do all their work by writing texts; each write
// that changes a text runs that input's handler nested inside it, so the two handlers below
// re-enter themselves and each other. The owner wires the handlers to the inputs' change
// notification; errors are left to the guard around each run.
class DimensionRules
{
public:
    DimensionRules(SizeInputs &inputs, Reporter &reporter);

    // The percent rule: both pixel edits from the two percentages and the picture's size.
    // Change handler of both percentage spin edits; it runs whatever the mode.
    void seNewWidthPerChange();

    // Validation of a pixel edit, then the aspect rule. Change handler of both pixel edits;
    // `edit` is the one whose text changed.
    void edtNewWidthChange(TextInput &edit);

private:
    void applyAspectRule();

    SizeInputs &inputs_;
    Reporter &reporter_;
};

} // namespace quorvant
