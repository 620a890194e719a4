// SPDX-License-Identifier: GPL-3.0-or-later
#include "spin_text_policy.h"

#include "base/parse_integer.h"

#include <algorithm>
#include <climits>

namespace quorvant {

namespace {

// A control character the keyboard may send: Backspace, Tab, the clipboard shortcuts' codes.
bool isControl(char16_t c)
{
    return c < u' ' || c == u'\x7f';
}

} // namespace

SpinTextPolicy::SpinTextPolicy(SpinLimits limits, std::u16string decimalSeparator)
    : limits_(limits), separator_(std::move(decimalSeparator))
{
    // An empty range would leave no value to clamp to.
    limits_.range.max = std::max(limits_.range.min, limits_.range.max);
}

bool SpinTextPolicy::typable(char16_t c) const
{
    if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-')
        return true;
    return !separator_.empty() && c == separator_.front();
}

int SpinTextPolicy::roomForTyping(int length, int selected) const
{
    if (limits_.maxTypedLength <= 0)
        return INT_MAX;
    return limits_.maxTypedLength - (length - selected);
}

SpinKeyAction SpinTextPolicy::onKey(const SpinKeyPress &press, int length, int selected) const
{
    if (!press.modified && press.key == SpinKeyPress::Up)
        return SpinKeyAction::StepUp;
    if (!press.modified && press.key == SpinKeyPress::Down)
        return SpinKeyAction::StepDown;
    if (press.key == SpinKeyPress::Paste)
        return SpinKeyAction::Paste;
    // Enter would close a dialog elsewhere; here there is nothing for it to do.
    if (press.key == SpinKeyPress::Enter)
        return SpinKeyAction::Refuse;
    const std::u16string_view typed = press.typed;
    if (press.command || typed.empty() || std::all_of(typed.begin(), typed.end(), isControl))
        return SpinKeyAction::Edit;
    if (!std::all_of(typed.begin(), typed.end(), [this](char16_t c) { return typable(c); }))
        return SpinKeyAction::Refuse;
    if (static_cast<long long>(typed.size()) > roomForTyping(length, selected))
        return SpinKeyAction::Refuse;
    return SpinKeyAction::Type;
}

SpinPaste SpinTextPolicy::paste(std::u16string_view clipboard, int length, int selected) const
{
    // Characters are not filtered: a pasted text is kept as a typed one is, until leaving.
    SpinPaste result{std::u16string(clipboard.substr(0, clipboard.find_first_of(u"\r\n"))), false};
    const int room = roomForTyping(length, selected);
    if (static_cast<long long>(result.inserted.size()) > room) {
        result.inserted.resize(static_cast<std::size_t>(std::max(room, 0)));
        result.cut = true;
    }
    return result;
}

std::int32_t SpinTextPolicy::value(std::string_view text) const
{
    return spinEditValue(text, limits_.range);
}

std::string SpinTextPolicy::textFor(std::int64_t value) const
{
    return spinEditText(value, limits_.range);
}

std::string SpinTextPolicy::stepped(std::string_view text, int steps) const
{
    return textFor(static_cast<std::int64_t>(value(text)) + steps);
}

std::optional<std::string> SpinTextPolicy::onLeave(std::string_view text) const
{
    const auto typed = tryParseInteger(text);
    if (!typed || (*typed >= limits_.range.min && *typed <= limits_.range.max))
        return std::nullopt;
    return textFor(*typed);
}

} // namespace quorvant
