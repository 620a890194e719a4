// SPDX-License-Identifier: GPL-3.0-or-later
#include "dimension_rules.h"

#include "base/dimension_math.h"
#include "base/limits.h"
#include "sizing/size_inputs.h"

#include "base/parse_integer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quorvant {

std::int32_t spinEditValue(std::string_view text, SpinRange range)
{
    return tryParseInteger(text).value_or(range.min);
}

std::string spinEditText(std::int64_t value, SpinRange range)
{
    return std::to_string(std::clamp<std::int64_t>(value, range.min, range.max));
}

std::string sizeText(std::int64_t value)
{
    return std::to_string(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

DimensionRules::DimensionRules(SizeInputs &inputs, Reporter &reporter)
    : inputs_(inputs), reporter_(reporter)
{
}

void DimensionRules::seNewWidthPerChange()
{
    // With the lock on this write runs the whole rule once more, nested, before steps 2 and 3
    // below; they then mostly write what the nested run already wrote.
    if (inputs_.aspectMainDown())
        inputs_.heightPercent().setText(
            spinEditText(spinEditValue(inputs_.widthPercent().text())));

    // Each value is read only now, after whatever the previous write set off.
    inputs_.newWidth().setText(sizeText(
        ScaleByPercent(inputs_.pictureWidth(), spinEditValue(inputs_.widthPercent().text()))));
    inputs_.newHeight().setText(sizeText(
        ScaleByPercent(inputs_.pictureHeight(), spinEditValue(inputs_.heightPercent().text()))));
}

void DimensionRules::edtNewWidthChange(TextInput &edit)
{
    if (IsNotInteger(edit.text())) {
        // The write runs this handler again on "0", which goes on to the aspect rule.
        edit.setText("0");
        return;
    }
    if (ParseInteger(edit.text()) > MaxTargetSize) {
        reporter_.showMessage(std::string(kTooLargeMessage));
        inputs_.newWidth().setText("0");
        inputs_.newHeight().setText("0");
    }
    if (inputs_.pixelMode() && inputs_.aspectPixDown())
        applyAspectRule();
}

void DimensionRules::applyAspectRule()
{
    // The width is read after any reset above, so a refused width leaves a height of 0.
    const std::int32_t newWidth = ParseInteger(inputs_.newWidth().text());
    const auto height = AspectHeight(newWidth, ParseInteger(inputs_.originalWidth()),
                                     ParseInteger(inputs_.originalHeight()));
    // An original width of 0 means there is no picture to keep the proportions of (at start-up
    // and after every clearing): the height is left as it is. It already holds an integer text,
    // since every change of it has been through the validation, and no error box interrupts
    // each keystroke or the clearing that set this run off.
    if (!height)
        return;
    inputs_.newHeight().setText(sizeText(*height));
}

} // namespace quorvant
