// SPDX-License-Identifier: GPL-3.0-or-later
#include "sizing/widgets/spin_edit.h"

#include "fake_repeat_timer.h"
#include "gui_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace quorvant {
namespace {

using test::FakeRepeatTimer;

// Each test gets a window with the spin edit at 53 × 26 pixels and a plain line edit below it that
// takes the focus away. The spin edit's repeat timer and beep are replaced, so tests fire the
// timer by hand and count beeps.
class SpinEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The C locale makes '.' the decimal separator that the typing cases expect.
        QLocale::setDefault(QLocale::c());
        window.resize(200, 100);
        spin = new SpinEdit(&window);
        spin->setGeometry(10, 10, 53, 26);
        spin->setLimits(kPercentSpinLimits);
        // This text is set before the spy exists, so it is never counted as a change.
        spin->setText("100");
        other = new QLineEdit(&window);
        other->setGeometry(10, 50, 53, 24);
        auto fake = std::make_unique<FakeRepeatTimer>();
        timer = fake.get();
        // The fake is handed over with its ownership, and timer keeps a raw pointer to it so tests
        // can fire it and read its starts.
        spin->setRepeatTimer(std::move(fake));
        spin->setBeep([this] { ++beeps; });
        changes = std::make_unique<QSignalSpy>(spin, &QLineEdit::textChanged);
        test::showAndWait(&window);
        window.activateWindow();
        // Key clicks and focus changes need an active window; the fixture stops here if the window
        // never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        spin->setFocus(Qt::MouseFocusReason);
    }

    // Sets a text from code and forgets the notifications so far.
    void start(const QString &text)
    {
        spin->setText(text);
        // end(false) puts the cursor after the text without selecting it, so typed keys append to
        // it.
        spin->end(false);
        changes->clear();
        beeps = 0;
    }

    QWidget window;
    SpinEdit *spin = nullptr;
    QLineEdit *other = nullptr;
    FakeRepeatTimer *timer = nullptr;
    int beeps = 0;
    std::unique_ptr<QSignalSpy> changes;
};

// One row of the typing table: the text before, whether it is all selected first, the keys, and
// the text and beep count expected.
struct TypingCase
{
    const char *before;
    bool selectAll;
    const char *typed; // one key per character
    const char *after;
    int beeps;
};

TEST_F(SpinEditTest, TypingKeepsDigitsSignsAndTheSeparatorAndAtMostThreeCharacters)
{
    // The limit is on length: "1234" keeps three characters and beeps once for the fourth, and
    // "100" with no selection refuses any more.
    const TypingCase cases[] = {
        {"", false, "12", "12", 0},
        {"", false, "1234", "123", 1}, // a fourth character is refused
        {"", false, "a", "", 1},       // letters beep and change nothing
        {"5", false, " ", "5", 1},     // so does the space
        {"", false, "-5", "-5", 0},    // signs are typed like digits
        {"", false, "+.", "+.", 0},    // and the decimal separator (C locale)
        {"", false, "x$", "", 2},      // hexadecimal forms cannot be typed
        {"100", true, "7", "7", 0},    // the selection is replaced
        {"100", false, "7", "100", 1}, // three characters are already there
        {"12", false, "\b3", "13", 0}, // Backspace is a control character: allowed
    };
    for (const TypingCase &c : cases) {
        SCOPED_TRACE(std::string(c.before) + " + " + c.typed);
        start(c.before);
        if (c.selectAll)
            spin->selectAll();
        // '\b' in the table is sent as the Backspace key; every other character is clicked as
        // itself.
        for (const char *k = c.typed; *k; ++k) {
            if (*k == '\b')
                QTest::keyClick(spin, Qt::Key_Backspace);
            else
                QTest::keyClick(spin, *k);
        }
        EXPECT_EQ(spin->text().toStdString(), c.after);
        EXPECT_EQ(beeps, c.beeps);
    }
}

// Return and Enter each beep once, and neither leaves a trace in the text or in textChanged.
TEST_F(SpinEditTest, EnterIsRefusedWithABeep)
{
    start("42");
    QTest::keyClick(spin, Qt::Key_Return);
    QTest::keyClick(spin, Qt::Key_Enter);
    EXPECT_EQ(spin->text(), "42");
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(changes->count(), 0);
}

// Backspace counts too: each keystroke that changes the text gives one textChanged carrying the
// new text, here "1", "12", then "1".
TEST_F(SpinEditTest, EveryKeystrokeThatChangesTheTextNotifiesOnce)
{
    start("");
    QTest::keyClicks(spin, "12");
    QTest::keyClick(spin, Qt::Key_Backspace);
    ASSERT_EQ(changes->count(), 3);
    EXPECT_EQ(changes->at(0).at(0).toString(), "1");
    EXPECT_EQ(changes->at(1).at(0).toString(), "12");
    EXPECT_EQ(changes->at(2).at(0).toString(), "1");
}

// One row of the step table: the text before and the text after one Up or one Down, each tried
// from the same start.
struct StepCase
{
    const char *before;
    const char *afterUp;
    const char *afterDown;
};

// The cases show a range of 0 to 1000, stepped from the number read and then clamped: "-5" becomes
// -4 or -6, both clamped to 0; "5000" becomes 5001 or 4999, both clamped to 1000. Text that is no
// number reads as 0, and "x10" reads as 16.
TEST_F(SpinEditTest, UpAndDownKeysStepAndClampIntoTheRange)
{
    const StepCase cases[] = {
        {"999", "1000", "998"}, {"1000", "1000", "999"},  {"0", "1", "0"},
        {"", "1", "0"},         {"-5", "0", "0"},         {"abc", "1", "0"},
        {"x10", "17", "15"},    {"5000", "1000", "1000"},
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.before);
        start(c.before);
        QTest::keyClick(spin, Qt::Key_Up);
        EXPECT_EQ(spin->text().toStdString(), c.afterUp);
        start(c.before);
        QTest::keyClick(spin, Qt::Key_Down);
        EXPECT_EQ(spin->text().toStdString(), c.afterDown);
    }
}

// Up at 1000 and Down at 0 clamp back to the same text, so no textChanged is emitted.
TEST_F(SpinEditTest, AStepThatLeavesTheTextAsItIsNotifiesNothing)
{
    start("1000");
    QTest::keyClick(spin, Qt::Key_Up);
    start("0");
    QTest::keyClick(spin, Qt::Key_Down);
    EXPECT_EQ(changes->count(), 0);
}

// value() does not clamp: "-5" reads as -5 though the range starts at 0. A lone sign reads as 0,
// and the $ form reads as hexadecimal.
TEST_F(SpinEditTest, ValueReadsTheTypedNumberUnclamped)
{
    start("-5");
    EXPECT_EQ(spin->value(), -5);
    start("+");
    EXPECT_EQ(spin->value(), 0);
    start("$3E8");
    EXPECT_EQ(spin->value(), 1000);
}

// With nothing there, five pasted characters are cut to the first three with one beep; with "1"
// there, one more character fits whole.
TEST_F(SpinEditTest, PastingIsCutToTheRoomThatIsLeft)
{
    QGuiApplication::clipboard()->setText("98765");
    start("");
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "987");
    EXPECT_EQ(beeps, 1);

    start("1");
    QGuiApplication::clipboard()->setText("2");
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "12");

    // Pasting is not filtered by character, only by length.
    start("");
    QGuiApplication::clipboard()->setText("ab");
    QTest::keyClick(spin, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(spin->text(), "ab");
}

// The paste action is found by its text starting with "&Paste", the mnemonic form of the line
// edit's standard menu, and triggering it keeps to the same length limit.
TEST_F(SpinEditTest, TheContextMenusPasteKeepsToTheLimitToo)
{
    QGuiApplication::clipboard()->setText("4321");
    start("");
    std::unique_ptr<QMenu> menu(spin->createContextMenu());
    QAction *paste = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->text().startsWith("&Paste"))
            paste = action;
    }
    ASSERT_NE(paste, nullptr);
    paste->trigger();
    EXPECT_EQ(spin->text(), "432");
}

// A press alone does nothing; the step comes on the release over the arrow, and a plain click
// leaves the repeat timer stopped.
TEST_F(SpinEditTest, ArrowButtonStepsOnTheReleaseOverIt)
{
    start("5");
    const QPoint mid = spin->upArrow()->rect().center();
    QTest::mousePress(spin->upArrow(), Qt::LeftButton, {}, mid);
    EXPECT_EQ(spin->text(), "5");
    QTest::mouseRelease(spin->upArrow(), Qt::LeftButton, {}, mid);
    EXPECT_EQ(spin->text(), "6");
    QTest::mouseClick(spin->downArrow(), Qt::LeftButton, {}, spin->downArrow()->rect().center());
    EXPECT_EQ(spin->text(), "5");
    EXPECT_FALSE(timer->running);
}

// Sends a move with the left button reported in buttons() as held rather than as the changed
// button, as during a drag, so the arrow can judge whether the pointer is still over it.
void moveHeld(QWidget *arrow, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, arrow->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(arrow, &move);
}

// Press starts the timer at 400 ms without stepping. The first timeout steps and restarts the
// timer at 100 ms, and later timeouts step without restarting it. Timeouts while the pointer is
// off the arrow skip the step, and the release over the arrow steps once more, so 10 goes to 11,
// 13, 14 and finally 15.
TEST_F(SpinEditTest, HeldArrowRepeatsAfter400MsThenEvery100MsWhileThePointerIsOverIt)
{
    start("10");
    QWidget *up = spin->upArrow();
    const QPoint mid = up->rect().center();
    // Twenty pixels above the arrow's top edge, so off the button.
    const QPoint outside(mid.x(), -20);

    QTest::mousePress(up, Qt::LeftButton, {}, mid);
    EXPECT_EQ(timer->starts, std::vector<int>({400}));
    EXPECT_EQ(spin->text(), "10");

    timer->fire();
    EXPECT_EQ(spin->text(), "11");
    EXPECT_EQ(timer->starts, std::vector<int>({400, 100}));
    timer->fire();
    timer->fire();
    EXPECT_EQ(spin->text(), "13");
    EXPECT_EQ(timer->starts.size(), 2u); // the 100 ms interval simply goes on

    moveHeld(up, outside); // off the button: the repetition pauses
    timer->fire();
    EXPECT_EQ(spin->text(), "13");
    moveHeld(up, mid); // back on: it resumes
    timer->fire();
    EXPECT_EQ(spin->text(), "14");

    QTest::mouseRelease(up, Qt::LeftButton, {}, mid); // once more on the release
    EXPECT_EQ(spin->text(), "15");
    EXPECT_FALSE(timer->running);
}

// Releasing off the arrow after dragging away only stops the timer: the one timeout took 10 to 9,
// and the text stays 9.
TEST_F(SpinEditTest, ReleasingAHeldArrowOffItGivesNoFurtherStep)
{
    start("10");
    QWidget *down = spin->downArrow();
    const QPoint mid = down->rect().center();
    QTest::mousePress(down, Qt::LeftButton, {}, mid);
    timer->fire();
    EXPECT_EQ(spin->text(), "9");
    moveHeld(down, QPoint(mid.x(), 200));
    QTest::mouseRelease(down, Qt::LeftButton, {}, QPoint(mid.x(), 200));
    EXPECT_EQ(spin->text(), "9");
    EXPECT_FALSE(timer->running);
}

// Losing focus clamps a number, so "-5" becomes "0"; text that is no number, such as "+", is kept
// and nothing is notified.
TEST_F(SpinEditTest, LeavingBringsATypedValueBackIntoTheRange)
{
    start("");
    QTest::keyClicks(spin, "-5");
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->text(), "0");

    // Focus comes back before start, so the next Tab to other is again a focus loss.
    spin->setFocus(Qt::MouseFocusReason);
    start("+");
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->text(), "+"); // not a number: left alone
    EXPECT_EQ(changes->count(), 0);
}

// Tab focus selects the whole text, while a mouse click at (5, 13), in the text area left of the
// arrows, only places the cursor.
TEST_F(SpinEditTest, EnteringWithTheKeyboardSelectsAllButAClickDoesNot)
{
    start("250");
    other->setFocus(Qt::TabFocusReason);
    spin->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(spin->selectedText(), "250");

    other->setFocus(Qt::TabFocusReason);
    QTest::mouseClick(spin, Qt::LeftButton, {}, QPoint(5, 13));
    EXPECT_TRUE(spin->hasFocus());
    EXPECT_EQ(spin->selectedText(), "");
}

// A disabled widget ignores the arrow click: no step, and the timer never starts.
TEST_F(SpinEditTest, DisabledSpinEditDoesNotStep)
{
    start("10");
    spin->setEnabled(false);
    QTest::mouseClick(spin->upArrow(), Qt::LeftButton, {}, spin->upArrow()->rect().center());
    EXPECT_EQ(spin->text(), "10");
    EXPECT_FALSE(timer->running);
}

// The arrows sit in the right half and inside the widget, stacked with no gap and of equal width.
// The right text margin is at least an arrow's width, so the text never runs under them.
TEST_F(SpinEditTest, TheArrowsSitInsideTheRightEdgeAndTheTextStopsShortOfThem)
{
    const QRect up = spin->upArrow()->geometry();
    const QRect down = spin->downArrow()->geometry();
    EXPECT_GT(up.left(), spin->width() / 2);
    EXPECT_LE(up.right(), spin->width() - 1);
    EXPECT_EQ(up.bottom() + 1, down.top()); // up above down, sharing the height
    EXPECT_EQ(up.width(), down.width());
    EXPECT_GT(up.height(), 5);
    EXPECT_GE(spin->textMargins().right(), up.width());
}

} // namespace
} // namespace quorvant
