// SPDX-License-Identifier: GPL-3.0-or-later
#include "plain_size_panel.h"

#include "base/limits.h"
#include "sizing/dimension_rules.h"

#include "base/parse_integer.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace quorvant {
namespace {

using test::Lock;
using test::Mode;
using test::PlainSizePanel;
using Events = std::vector<std::string>;

// This is the exact box text of the too-large refusal, with the log's prefix. The random test
// below accepts it as the only box allowed.
const std::string kTooLarge = "message: Image size too large to process";

// What a panel shows at the end of a scenario.
struct Outcome
{
    std::string widthPercent, heightPercent, width, height;
    Events boxes;
};

// The four edit texts and the boxes are read together, so one comparison covers everything a
// scenario leaves visible.
Outcome outcomeOf(const PlainSizePanel &panel)
{
    return {panel.inputs.seNewWidthPer.text(), panel.inputs.seNewHeightPer.text(),
            panel.inputs.edtNewWidth.text(), panel.inputs.edtNewHeight.text(), panel.log.boxes()};
}

// The fields are compared one at a time, so a failure names the edit that differs.
void expectOutcome(const PlainSizePanel &panel, const Outcome &expected)
{
    const Outcome actual = outcomeOf(panel);
    EXPECT_EQ(actual.widthPercent, expected.widthPercent);
    EXPECT_EQ(actual.heightPercent, expected.heightPercent);
    EXPECT_EQ(actual.width, expected.width);
    EXPECT_EQ(actual.height, expected.height);
    EXPECT_EQ(actual.boxes, expected.boxes);
}

// Values are not clamped: "-5" and "2000" read as they stand. "", "-", "+" and "1,5" read as 0,
// and "x10" reads as 16.
TEST(SpinEdit, ReadsUnclamped)
{
    struct Read
    {
        const char *text;
        std::int32_t value;
    };
    for (const Read &r : {Read{"50", 50}, Read{"-5", -5}, Read{"2000", 2000}, Read{"", 0},
                          Read{"-", 0}, Read{"+", 0}, Read{"1,5", 0}, Read{"x10", 16}}) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(spinEditValue(r.text), r.value);
    }
}

// Percentage texts are clamped to 0..1000: -5 is written as "0", and 1001 or more as "1000". Size
// texts keep any value in the 32-bit range and saturate beyond it, so 13743895341 is written as
// "2147483647" and -2863311526 as "-2147483648".
TEST(WrittenTexts, PercentagesClampAndSizesSaturateTo32Bits)
{
    struct Write
    {
        std::int64_t value;
        const char *percentText, *sizeText;
    };
    const Write writes[] = {
        {0, "0", "0"},
        {50, "50", "50"},
        {-5, "0", "-5"},
        {1000, "1000", "1000"},
        {1001, "1000", "1001"},
        {2147483647, "1000", "2147483647"},
        {13743895341, "1000", "2147483647"},
        {-2863311526, "0", "-2147483648"},
    };
    for (const Write &w : writes) {
        SCOPED_TRACE(w.value);
        EXPECT_EQ(spinEditText(w.value), w.percentText);
        EXPECT_EQ(sizeText(w.value), w.sizeText);
    }
}

// Every keystroke is its own change: typing "50" logs "5" and then "50". With the lock on, each
// change of the width percentage also writes the height percentage. Once the lock is off, typing
// "70" moves only the height percentage. Without a picture both sizes stay "0".
TEST(PercentRule, WithoutAPictureBothEditsStayZero)
{
    PlainSizePanel panel;
    PlainSizePanel::type(panel.inputs.seNewWidthPer, "50");
    panel.setLock(Lock::Off);
    PlainSizePanel::type(panel.inputs.seNewHeightPer, "70");
    expectOutcome(panel, {"50", "70", "0", "0", {}});
    EXPECT_EQ(panel.log.events,
              (Events{"seNewWidthPer=5", "seNewHeightPer=5", "seNewWidthPer=50",
                      "seNewHeightPer=50", "seNewHeightPer=7", "seNewHeightPer=70"}));
}

// With the lock on, the width percentage is copied into the height percentage. "-5" is read as -5,
// giving a width of 640 × -5 / 100 = -32, but it is written clamped as "0" into the height
// percentage, which gives a height of 0.
TEST(PercentRule, LockOnTypedWidthPercentagesOf640x480)
{
    struct Case
    {
        const char *typed;
        Outcome outcome;
    };
    const Case cases[] = {
        {"50", {"50", "50", "320", "240", {}}},
        {"33", {"33", "33", "212", "159", {}}},
        {"100", {"100", "100", "640", "480", {}}},
        {"0", {"0", "0", "0", "0", {}}},
        // "-5" reads as -5 for the width, but is written clamped into the height percentage
        {"-5", {"-5", "0", "-32", "0", {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("typed '") + c.typed + "'");
        PlainSizePanel panel(Mode::Percent, Lock::On);
        panel.selectPicture(640, 480);
        PlainSizePanel::type(panel.inputs.seNewWidthPer, c.typed);
        expectOutcome(panel, c.outcome);
    }
}

// With the lock off, each percentage logs itself and then only its own edit: 50 % of 480 is 240,
// and 25 % of 640 is 160.
TEST(PercentRule, LockOffEachPercentageMovesOnlyItsOwnEdit)
{
    PlainSizePanel panel(Mode::Percent, Lock::Off);
    panel.startWithPicture(640, 480);

    PlainSizePanel::paste(panel.inputs.seNewHeightPer, "50");
    PlainSizePanel::paste(panel.inputs.seNewWidthPer, "25");
    EXPECT_EQ(panel.log.events, (Events{"seNewHeightPer=50", "edtNewHeight=240",
                                        "seNewWidthPer=25", "edtNewWidth=160"}));
    expectOutcome(panel, {"25", "50", "160", "240", {}});
}

// 200 % of 4000 × 3000 gives 8000 and 6000, both above 5000, so each refusal writes "0" into both
// edits. The logs begin at the paste, so startWithPicture leaves no entries in them.
TEST(PercentRule, WorkedCascadesOf4000x3000At200Percent)
{
    const struct
    {
        const char *what;
        Lock lock;
        Events events;
        Outcome outcome;
    } cases[] = {
        // The nested run from the height percentage first, then the outer run's steps 2 and
        // 3, each bringing in a size above 5000 once more.
        {"lock on",
         Lock::On,
         {"seNewWidthPer=200", "seNewHeightPer=200",                        //
          "edtNewWidth=8000", kTooLarge, "edtNewWidth=0", "edtNewHeight=0", //
          "edtNewHeight=6000", kTooLarge, "edtNewHeight=0",                 //
          "edtNewWidth=8000", kTooLarge, "edtNewWidth=0",                   //
          "edtNewHeight=6000", kTooLarge, "edtNewHeight=0"},
         {"200", "200", "0", "0", {kTooLarge, kTooLarge, kTooLarge, kTooLarge}}},
        // One refusal; the height, written after it, is the original's.
        {"lock off",
         Lock::Off,
         {"seNewWidthPer=200", "edtNewWidth=8000", kTooLarge, "edtNewWidth=0", "edtNewHeight=0",
          "edtNewHeight=3000"},
         {"200", "100", "0", "3000", {kTooLarge}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PlainSizePanel panel(Mode::Percent, c.lock);
        // Each case starts from a fresh panel, so no refusal from one case appears in the next
        // one's log.
        panel.startWithPicture(4000, 3000);
        PlainSizePanel::paste(panel.inputs.seNewWidthPer, "200");
        EXPECT_EQ(panel.log.events, c.events);
        expectOutcome(panel, c.outcome);
    }
}

// 2147483647 % of 640 is refused, because only sizes above the limit are checked. -2147483648 %
// gives a width below the 32-bit range, which is saturated to "-2147483648" and left standing.
TEST(PercentRule, PercentagesBeyondWhatTheSpinEditsAllowGiveTextsThatParse)
{
    struct Case
    {
        const char *pasted;
        Outcome outcome;
    };
    const Case cases[] = {
        // 640 x 2147483647 % is refused as too large like any other width
        {"2147483647", {"2147483647", "100", "0", "480", {kTooLarge}}},
        // negative sizes pass the validation; the most negative one stands for anything below
        {"-2147483648", {"-2147483648", "100", "-2147483648", "480", {}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pasted);
        PlainSizePanel panel(Mode::Percent, Lock::Off);
        panel.startWithPicture(640, 480);
        PlainSizePanel::paste(panel.inputs.seNewWidthPer, c.pasted);
        expectOutcome(panel, c.outcome);
    }
}

// As the row notes show, the height goes through a whole percentage rounded up, and then the
// height itself is rounded up. For example, 33 of 640 is 5.2 %, taken as 6, and 6 % of 480 is
// 28.8, written as 29. Leading spaces and a "+" are accepted, but a trailing space makes the text
// reset to "0".
TEST(AspectRule, PixelModeLockOnWidthsPastedOver640x480)
{
    struct Case
    {
        const char *pasted;
        const char *width;
        const char *height;
        Events boxes;
    };
    const Case cases[] = {
        {"3", "3", "5", {}},    // 1 %
        {"33", "33", "29", {}}, // 6 %
        {"333", "333", "255", {}},
        {"640", "640", "480", {}},
        {"3333", "3333", "2501", {}},
        {"5000", "5000", "3754", {}},
        {"5001", "0", "0", {kTooLarge}},
        {"abc", "0", "0", {}},
        {"x10", "x10", "15", {}}, // read as 16, kept as typed
        {"-100", "-100", "-72", {}},
        {"  +7", "  +7", "10", {}}, // 2 %
        {"7 ", "0", "0", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("pasted '") + c.pasted + "'");
        PlainSizePanel panel(Mode::Pixel, Lock::On);
        panel.startWithPicture(640, 480);
        PlainSizePanel::paste(panel.inputs.edtNewWidth, ""); // select all, Delete
        PlainSizePanel::paste(panel.inputs.edtNewWidth, c.pasted);
        expectOutcome(panel, {"100", "100", c.width, c.height, c.boxes});
    }
}

// Because each keystroke is a change, the height follows the width at 6, 64 and 640. The first
// step, 6 of 640, rounds up to 1 %, and 1 % of 480 is 4.8, written as 5.
TEST(AspectRule, EveryKeystrokeSetsTheHeight)
{
    PlainSizePanel panel(Mode::Pixel, Lock::On);
    panel.startWithPicture(640, 480);

    PlainSizePanel::type(panel.inputs.edtNewWidth, "640");
    EXPECT_EQ(panel.log.events,
              (Events{"edtNewWidth=6", "edtNewHeight=5", "edtNewWidth=64", "edtNewHeight=48",
                      "edtNewWidth=640", "edtNewHeight=480"}));
}

// The reset writes "0" into the width, which runs the rule once more, so the height becomes the
// height of a width of 0.
TEST(AspectRule, ATextThatIsNotANumberIsResetAndTheResetValidatedAgain)
{
    PlainSizePanel panel(Mode::Pixel, Lock::On);
    panel.startWithPicture(640, 480);

    PlainSizePanel::paste(panel.inputs.edtNewWidth, "abc");
    EXPECT_EQ(panel.log.events, (Events{"edtNewWidth=abc", "edtNewWidth=0", "edtNewHeight=0"}));
}

// With the lock off, no size is derived from the other. A refusal in either edit still resets
// both.
TEST(AspectRule, PixelModeLockOffEachEditChangesOnlyItself)
{
    PlainSizePanel panel(Mode::Pixel, Lock::Off);
    panel.startWithPicture(640, 480);

    PlainSizePanel::paste(panel.inputs.edtNewWidth, "800");
    PlainSizePanel::paste(panel.inputs.edtNewHeight, "600");
    EXPECT_EQ(panel.log.events, (Events{"edtNewWidth=800", "edtNewHeight=600"}));

    // too large in the height resets the width as well
    PlainSizePanel::paste(panel.inputs.edtNewHeight, "6000");
    EXPECT_EQ(panel.log.events, (Events{"edtNewWidth=800", "edtNewHeight=600", "edtNewHeight=6000",
                                        kTooLarge, "edtNewWidth=0", "edtNewHeight=0"}));
    expectOutcome(panel, {"100", "100", "0", "0", {kTooLarge}});
}

// With the lock on, the typed height triggers the aspect rule, which writes back the height of the
// current width: 480 for 640.
TEST(AspectRule, ATypedHeightIsReplacedByTheHeightOfTheWidthWithTheLockOn)
{
    PlainSizePanel panel(Mode::Pixel, Lock::On);
    panel.startWithPicture(640, 480);

    PlainSizePanel::paste(panel.inputs.edtNewHeight, "100");
    EXPECT_EQ(panel.log.events, (Events{"edtNewHeight=100", "edtNewHeight=480"}));
}

// Both pasted texts end in the same saturated height, logged once. The height is not logged again,
// because writing the saturated value a second time is no change.
TEST(AspectRule, HeightsBeyond32BitsSettleOnTheNearestValue)
{
    // A portrait original makes the height of the most negative width leave the 32-bit range;
    // were it reset to "0" instead, the aspect rule would write it again for ever.
    for (const char *pasted : {"-2147483648", "$80000000"}) {
        SCOPED_TRACE(pasted);
        PlainSizePanel panel(Mode::Pixel, Lock::On);
        panel.startWithPicture(480, 640);

        PlainSizePanel::paste(panel.inputs.edtNewWidth, pasted);
        EXPECT_EQ(panel.log.events,
                  (Events{std::string("edtNewWidth=") + pasted, "edtNewHeight=-2147483648"}));
    }
}

// No picture: the original size reads "0" and "0". The aspect rule then leaves the height as
// it is, so typing, clearing and the checks of the validation all go on without an error box.
TEST(AspectRule, AnOriginalWidthOfZeroLeavesTheHeightAlone)
{
    // Without a picture the original size is "0" × "0". The height is set to 123 with the lock
    // off, the lock is then turned on, and the log is cleared so that only the typing below is
    // checked.
    PlainSizePanel panel(Mode::Pixel, Lock::Off);
    PlainSizePanel::paste(panel.inputs.edtNewHeight, "123");
    panel.setLock(Lock::On);
    panel.log.events.clear();

    PlainSizePanel::type(panel.inputs.edtNewWidth, "800");
    EXPECT_EQ(panel.log.events, (Events{"edtNewWidth=8", "edtNewWidth=80", "edtNewWidth=800"}));
    EXPECT_EQ(panel.inputs.edtNewHeight.text(), "123");

    // "abc" resets the width to "0", and 6000 is refused, which writes "0" into both edits and
    // shows the one box.
    PlainSizePanel::paste(panel.inputs.edtNewWidth, "abc");
    PlainSizePanel::paste(panel.inputs.edtNewWidth, "6000");
    expectOutcome(panel, {"100", "100", "0", "0", {kTooLarge}});

    PlainSizePanel::paste(panel.inputs.edtNewWidth, "640");
    // Neither the paste of 640 nor the clearing adds a box, so the box list still holds only the
    // single earlier refusal.
    panel.clear();
    expectOutcome(panel, {"100", "100", "0", "0", {kTooLarge}});
}

// A width of 6000 is refused as soon as the picture is selected. Except in Pixel mode with the
// lock on, the height of 4000 is written after the refusal and stands.
TEST(Selection, A6000x4000PictureWrittenIntoTheEdits)
{
    struct Case
    {
        Mode mode;
        Lock lock;
        const char *width, *height;
    };
    const Case cases[] = {
        {Mode::Percent, Lock::On, "0", "4000"}, // the height's write stands
        {Mode::Percent, Lock::Off, "0", "4000"},
        {Mode::Pixel, Lock::On, "0", "0"}, // the aspect rule derives the height from the width "0"
        {Mode::Pixel, Lock::Off, "0", "4000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "pixel mode " << (c.mode == Mode::Pixel) << ", lock "
                                        << (c.lock == Lock::On));
        PlainSizePanel panel(c.mode, c.lock);
        panel.selectPicture(6000, 4000);
        expectOutcome(panel, {"100", "100", c.width, c.height, {kTooLarge}});
    }
}

// Clearing returns both percentages to "100" and both sizes to "0", in either mode, without a box.
TEST(Selection, ClearingAfterAPictureRunsWithoutAnyBox)
{
    for (Mode mode : {Mode::Percent, Mode::Pixel}) {
        SCOPED_TRACE(mode == Mode::Pixel ? "Pixel mode" : "Percent mode");
        PlainSizePanel panel(mode, Lock::On);
        panel.selectPicture(640, 480);
        PlainSizePanel::paste(panel.inputs.seNewWidthPer, "50");
        panel.clear();
        expectOutcome(panel, {"100", "100", "0", "0", {}});
    }
}

// The original size is always a number in the program; a caption that is not one makes the
// aspect rule fail, which shows how an error inside a nested run is contained.
TEST(Errors, AnErrorInANestedRunIsShownAndTheWritingRuleGoesOn)
{
    PlainSizePanel panel(Mode::Pixel, Lock::On);
    panel.startWithPicture(640, 480);
    // Only the height caption is broken. Parsing it fails inside the aspect rule, while the width
    // and percentage rules still work.
    panel.inputs.lblOrigHeightDim = "?";

    // The percent rule runs whatever the mode (clearing sets the percentages in Pixel mode).
    PlainSizePanel::paste(panel.inputs.seNewWidthPer, "50");
    // The box text ends in a period because errorBoxText appends one after the final 'e'.
    const std::string error = "error: '?' is not a valid integer value.";
    EXPECT_EQ(panel.log.events, (Events{"seNewWidthPer=50", "seNewHeightPer=50", "edtNewWidth=320",
                                        error, "edtNewHeight=240", error}));
    expectOutcome(panel, {"50", "50", "320", "240", {error, error}});
}

// Whatever happens in whatever order, every cascade ends, nothing raises an error, and both
// pixel edits hold an integer text no greater than 5000 afterwards.
TEST(Cascades, AnySequenceOfChangesEndsWithValidTargetTexts)
{
#ifdef QUORVANT_INSTRUMENTED
    // A sanitizer makes each step some thirty times dearer; 2,000 steps still try every kind
    // of change hundreds of times, and the plain build walks the whole way.
    constexpr int kSteps = 2000;
#else
    constexpr int kSteps = 20000;
#endif
    // The pictures include extreme proportions, such as 1 × 10000 and 65535 × 1.
    const std::pair<int, int> pictures[] = {{640, 480},   {480, 640}, {4000, 3000},
                                            {6000, 4000}, {1, 10000}, {65535, 1}};
    // The texts cover the limits 5000 and 5001, the two ends of the 32-bit range, the "x" and "$"
    // prefixes, leading and trailing spaces, and texts that are not numbers.
    const char *const texts[] = {"",     "0",    "5",          "50",         "-5",
                                 "999",  "1000", "200",        "333",        "-100",
                                 "5000", "5001", "x10",        "$80000000",  "abc",
                                 " 7",   "7 ",   "2147483647", "-2147483648"};
    PlainSizePanel panel;
    TextInput *const inputs[] = {&panel.inputs.seNewWidthPer, &panel.inputs.seNewHeightPer,
                                 &panel.inputs.edtNewWidth, &panel.inputs.edtNewHeight};
    // A fixed seed makes every run take the same steps, so the step number in a failure's trace
    // finds it again.
    std::mt19937 random(20240601);
    // The range is inclusive at both ends, so count - 1 makes every index from 0 to count - 1
    // possible.
    const auto pick = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    for (int step = 0; step < kSteps; ++step) {
        std::string action;
        // Each of the five kinds of step is equally likely, and the default branch, which pastes,
        // is reached for 4.
        switch (pick(5)) {
        case 0: {
            const auto [width, height] = pictures[pick(std::size(pictures))];
            action = "select " + std::to_string(width) + " x " + std::to_string(height);
            panel.selectPicture(width, height);
            break;
        }
        case 1:
            action = "clear";
            panel.clear();
            break;
        case 2:
            action = "switch mode";
            // pnlNewDimPix being true means Pixel mode. When Percent mode is chosen, the width
            // percentage rule is run as well.
            panel.setMode(panel.inputs.pnlNewDimPix ? Mode::Percent : Mode::Pixel);
            if (!panel.inputs.pnlNewDimPix)
                panel.rules.seNewWidthPerChange(); // choosing Percent mode recomputes
            break;
        case 3:
            action = "switch lock";
            panel.setLock(panel.inputs.btnAspectMain ? Lock::Off : Lock::On);
            break;
        default: {
            const std::size_t input = pick(std::size(inputs));
            const char *text = texts[pick(std::size(texts))];
            action = "paste '" + std::string(text) + "' into input " + std::to_string(input);
            PlainSizePanel::paste(*inputs[input], text);
            break;
        }
        }
        // The trace is set after the step, so each assertion below names the step and the action
        // that led to it.
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << action);
        // Only the two pixel edits are checked, because the texts pasted into the percentage edits
        // need not stay numeric.
        for (const TextInput *edit : {inputs[2], inputs[3]}) {
            const auto value = tryParseInteger(edit->text());
            ASSERT_TRUE(value.has_value()) << edit->text();
            ASSERT_LE(*value, MaxTargetSize);
        }
        // Any box other than the too-large refusal, including any error box, stops the test at
        // that step.
        for (const std::string &box : panel.log.boxes())
            ASSERT_EQ(box, kTooLarge);
    }
}

} // namespace
} // namespace quorvant
