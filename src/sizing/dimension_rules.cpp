#include "dimension_rules.h"

#include "sizing/dimension_math.h"
#include "sizing/limits.h"
#include "sizing/size_inputs.h"

#include "resize/parse_integer.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace quorvant {

std::int32_t SpinEditValue(std::string_view text, SpinRange range)
{
    return tryParseInteger(text).value_or(range.min);
}

std::string SpinEditText(std::int64_t value, SpinRange range)
{
    return std::to_string(std::clamp<std::int64_t>(value, range.min, range.max));
}

std::string SizeText(std::int64_t value)
{
    return std::to_string(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max()));
}

DimensionRules::DimensionRules(SizeInputs &inputs, Reporter &reporter)
    : m_inputs(inputs), m_reporter(reporter)
{
}

void DimensionRules::seNewWidthPerChange()
{
    // With the lock on this write runs the whole rule once more, nested, before steps 2 and 3
    // below; they then mostly write what the nested run already wrote.
    if (m_inputs.aspectMainDown())
        m_inputs.heightPercent().setText(
            SpinEditText(SpinEditValue(m_inputs.widthPercent().text())));

    // Each value is read only now, after whatever the previous write set off.
    m_inputs.newWidth().setText(SizeText(
        ScaleByPercent(m_inputs.pictureWidth(), SpinEditValue(m_inputs.widthPercent().text()))));
    m_inputs.newHeight().setText(SizeText(
        ScaleByPercent(m_inputs.pictureHeight(), SpinEditValue(m_inputs.heightPercent().text()))));
}

void DimensionRules::edtNewWidthChange(TextInput &edit)
{
    if (IsNotInteger(edit.text())) {
        // The write runs this handler again on "0", which goes on to the aspect rule.
        edit.setText("0");
        return;
    }
    if (ParseInteger(edit.text()) > MaxTargetSize) {
        m_reporter.showMessage(std::string(kTooLargeMessage));
        m_inputs.newWidth().setText("0");
        m_inputs.newHeight().setText("0");
    }
    if (m_inputs.pixelMode() && m_inputs.aspectPixDown())
        applyAspectRule();
}

void DimensionRules::applyAspectRule()
{
    // The width is read after any reset above, so a refused width leaves a height of 0.
    const std::int32_t newWidth = ParseInteger(m_inputs.newWidth().text());
    const auto height = AspectHeight(newWidth, ParseInteger(m_inputs.originalWidth()),
                                     ParseInteger(m_inputs.originalHeight()));
    // An original width of 0 means there is no picture to keep the proportions of (at start-up
    // and after every clearing): the height is left as it is. It already holds an integer text,
    // since every change of it has been through the validation, and no error box interrupts
    // each keystroke or the clearing that set this run off.
    if (!height)
        return;
    m_inputs.newHeight().setText(SizeText(*height));
}

} // namespace quorvant
