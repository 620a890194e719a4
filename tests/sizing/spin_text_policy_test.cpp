// SPDX-License-Identifier: GPL-3.0-or-later
// The spin edit's decisions without a widget: keys, pastes, steps and leaving, from tables.

#include "sizing/spin_text_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvant {
namespace {

using Key = SpinKeyPress;
using Action = SpinKeyAction;

// Actions are compared by name so that a failing case prints readable words rather than enum
// values.
const char *nameOf(Action action)
{
    switch (action) {
    case Action::StepUp:
        return "step up";
    case Action::StepDown:
        return "step down";
    case Action::Paste:
        return "paste";
    case Action::Refuse:
        return "refuse";
    case Action::Type:
        return "type";
    case Action::Edit:
        return "edit";
    }
    // Only a value outside the listed enumerators reaches this line.
    return "?";
}

TEST(SpinTextPolicy, WhatEachKeyDoesToAPercentage)
{
    // Each press holds the key, two modifier flags and the text it types. The cases show the
    // default limit of three characters: a fourth is refused, but one typed over one selected
    // character fits. Two characters typed with room for one are refused whole.
    const struct
    {
        const char *what;
        Key press;
        int length;   // of the text before the key
        int selected; // of it selected, which typing replaces
        Action action;
    } cases[] = {
        {"Up", {Key::Up, false, false, u""}, 3, 0, Action::StepUp},
        {"Down", {Key::Down, false, false, u""}, 0, 0, Action::StepDown},
        {"Shift+Up is no step", {Key::Up, true, false, u""}, 2, 0, Action::Edit},
        {"Ctrl+Down is no step", {Key::Down, true, true, u""}, 2, 0, Action::Edit},
        {"the paste key", {Key::Paste, true, true, u"v"}, 3, 0, Action::Paste},
        {"Enter", {Key::Enter, false, false, u"\r"}, 1, 0, Action::Refuse},
        {"Enter with Ctrl", {Key::Enter, true, true, u"\r"}, 1, 0, Action::Refuse},
        {"a digit", {Key::Other, false, false, u"7"}, 0, 0, Action::Type},
        {"a minus", {Key::Other, false, false, u"-"}, 1, 0, Action::Type},
        {"a plus, with Shift", {Key::Other, true, false, u"+"}, 0, 0, Action::Type},
        {"the decimal separator", {Key::Other, false, false, u"."}, 0, 0, Action::Type},
        {"a letter", {Key::Other, false, false, u"a"}, 0, 0, Action::Refuse},
        {"a space", {Key::Other, false, false, u" "}, 0, 0, Action::Refuse},
        {"a hexadecimal prefix", {Key::Other, false, false, u"$"}, 0, 0, Action::Refuse},
        {"an Arabic-Indic digit", {Key::Other, false, false, u"\u0663"}, 0, 0, Action::Refuse},
        {"a digit and a letter at once", {Key::Other, false, false, u"1a"}, 0, 0, Action::Refuse},
        {"a fourth character", {Key::Other, false, false, u"1"}, 3, 0, Action::Refuse},
        {"a fourth over a selection", {Key::Other, false, false, u"1"}, 3, 1, Action::Type},
        {"two at once with room for one", {Key::Other, false, false, u"12"}, 2, 0, Action::Refuse},
        {"Backspace", {Key::Other, false, false, u"\b"}, 3, 0, Action::Edit},
        {"Delete", {Key::Other, false, false, u"\x7f"}, 3, 0, Action::Edit},
        {"a key that types nothing", {Key::Other, false, false, u""}, 3, 0, Action::Edit},
        {"Ctrl+A", {Key::Other, true, true, u"\x01"}, 3, 0, Action::Edit},
        {"Alt with a letter", {Key::Other, true, true, u"a"}, 3, 0, Action::Edit},
    };
    // The default-built policy is the percentage one: three characters here, and a range of 0 to
    // 1000 in the step test below.
    const SpinTextPolicy percent;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(nameOf(percent.onKey(c.press, c.length, c.selected)), nameOf(c.action));
    }
}

TEST(SpinTextPolicy, TheSeparatorIsTheLocalesAndTheLengthLimitCanBeLifted)
{
    SpinTextPolicy german;
    // With a comma as the separator, the comma types and the point is refused. With no separator
    // set, the comma is refused like a letter.
    german.setDecimalSeparator(u",");
    EXPECT_EQ(german.onKey({Key::Other, false, false, u","}, 0, 0), Action::Type);
    EXPECT_EQ(german.onKey({Key::Other, false, false, u"."}, 0, 0), Action::Refuse);
    german.setDecimalSeparator(u"");
    EXPECT_EQ(german.onKey({Key::Other, false, false, u","}, 0, 0), Action::Refuse);

    // The range is 0 to 100, and the second member of 0 lifts the length limit, so a key on a
    // 500-character text still types.
    const SpinTextPolicy unlimited(SpinLimits{{0, 100}, 0});
    EXPECT_EQ(unlimited.onKey({Key::Other, false, false, u"9"}, 500, 0), Action::Type);
}

TEST(SpinTextPolicy, APasteIsTheClipboardsFirstLineCutToTheRoomLeft)
{
    // The room is three minus the length plus the selection. For "4321" after one character, the
    // room is 2, so "43" goes in and cut is true. With four characters already there the room is
    // below zero, so nothing goes in and cut is still true. Cut is false when the whole first line
    // fits, even if that line is empty.
    const struct
    {
        const char *what;
        std::u16string clipboard;
        int length;
        int selected;
        std::u16string inserted;
        bool cut;
    } cases[] = {
        {"what fits", u"12", 0, 0, u"12", false},
        {"cut to three", u"98765", 0, 0, u"987", true},
        {"cut to the room after the text", u"4321", 1, 0, u"43", true},
        {"the selection is replaced", u"4321", 3, 3, u"432", true},
        {"no room at all", u"5", 3, 0, u"", true},
        {"a typed text longer than the limit", u"5", 4, 0, u"", true},
        {"the first line only", u"12\n34", 0, 0, u"12", false},
        {"a Windows line end", u"7\r\n", 0, 0, u"7", false},
        {"a first line that is empty", u"\n123", 0, 0, u"", false},
        {"no filter by character", u"ab", 0, 0, u"ab", false},
        {"an empty clipboard", u"", 0, 0, u"", false},
    };
    const SpinTextPolicy percent;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const SpinPaste paste = percent.paste(c.clipboard, c.length, c.selected);
        EXPECT_TRUE(paste.inserted == c.inserted);
        EXPECT_EQ(paste.cut, c.cut);
    }
}

TEST(SpinTextPolicy, StepsAndLeavingWriteClampedValuesAndKeepWhatIsNoNumber)
{
    // Reading does not clamp, but stepping clamps before it steps. So "-5" goes up to "0", not
    // "-4", and "5000" goes down to "1000". "0x7FFFFFFF" steps to "1000" without overflowing.
    // Prefixed hexadecimal texts read as numbers even though the "$" key is refused. A text that
    // is no number, such as "1.5" or "+", reads as the minimum.
    const struct
    {
        const char *text;
        int value;           // read unclamped; the minimum for a text that is no number
        const char *up;      // after one step up
        const char *down;    // after one step down
        const char *leaving; // written when the focus moves on; nullptr: nothing
    } cases[] = {
        {"999", 999, "1000", "998", nullptr},
        {"1000", 1000, "1000", "999", nullptr},
        {"0", 0, "1", "0", nullptr},
        {"", 0, "1", "0", nullptr},
        {"-5", -5, "0", "0", "0"},
        {"5000", 5000, "1000", "1000", "1000"},
        {"x10", 16, "17", "15", nullptr},
        {"$3E8", 1000, "1000", "999", nullptr},
        {"0x7FFFFFFF", 2147483647, "1000", "1000", "1000"},
        {"-2147483648", -2147483648, "0", "0", "0"},
        {"+", 0, "1", "0", nullptr},
        {"1.5", 0, "1", "0", nullptr},
        {"abc", 0, "1", "0", nullptr},
    };
    const SpinTextPolicy percent;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(percent.value(c.text), c.value);
        EXPECT_EQ(percent.stepped(c.text, +1), c.up);
        EXPECT_EQ(percent.stepped(c.text, -1), c.down);
        // Leaving writes only a number outside the range. An in-range or unreadable text is kept
        // as it stands.
        EXPECT_EQ(percent.onLeave(c.text),
                  c.leaving ? std::optional<std::string>(c.leaving) : std::nullopt);
    }
}

TEST(SpinTextPolicy, OtherRangesClampToTheirOwnEnds)
{
    // The range is 10 to 20. Junk and an empty text read as 10, a step down from the empty text
    // stays at "10", and 99 writes "20".
    const SpinTextPolicy range(SpinLimits{{10, 20}, 2});
    EXPECT_EQ(range.value("junk"), 10);
    EXPECT_EQ(range.stepped("", -1), "10");
    EXPECT_EQ(range.textFor(99), "20");
    EXPECT_EQ(range.onLeave("5"), "10");
    // A maximum under the minimum leaves a range of one value rather than no range.
    const SpinTextPolicy upsideDown(SpinLimits{{7, 3}, 0});
    // With the minimum 7 above the maximum 3, every value becomes 7.
    EXPECT_EQ(upsideDown.textFor(0), "7");
    EXPECT_EQ(upsideDown.textFor(100), "7");
}

} // namespace
} // namespace quorvant
