// SPDX-License-Identifier: GPL-3.0-or-later
// The size panel in the window: its four states, the switch and the locks, and the dimension
// rules running through the real controls.

#include "window_fixture.h"

#include "app/controls.h"
#include "fake_repeat_timer.h"
#include "pictures/picture_view.h"
#include "selection/picture_loader.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/size_panel.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

// The fixture pairs gtest with test::WindowFixture, which supplies the window as form and a desk
// whose log collects the lines the window would show, such as "message: Image size too large to
// process".
class SizePanelTest : public ::testing::Test, public test::WindowFixture
{
protected:
    void SetUp() override
    {
        // The window must be active before any test runs, because typeInto and the radio-group
        // arrow keys set keyboard focus; the ASSERT stops the test here instead of letting later
        // key checks fail for an unrelated reason.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    // What choosing a single picture leaves behind, without its writes into the size inputs.
    void showPicture(int width, int height)
    {
        // Writes a file with a header that declares width by height, then loads it into imgSingle,
        // so the test gets a picture of that size.
        const std::string path = pictures.file("picture.jpg");
        test::writeFile(path, test::hugeHeader(width, height));
        form->imgSingle->setPicture(loadPicture(path));
        // The original-size labels are filled by hand. The percent rule computes pixels from them:
        // with no picture they give nothing, and a percentage leaves the edits at 0.
        form->lblOrigWidthDim->setText(QString::number(width));
        form->lblOrigHeightDim->setText(QString::number(height));
    }

    // The user selects the whole text and types over it, key by key.
    void typeInto(QLineEdit *edit, const char *keys)
    {
        // Selecting all first makes the keys replace the old text. keyClicks sends one key at a
        // time, so "100" passes through "1" and "10", and the rules run on each of those values.
        edit->setFocus(Qt::TabFocusReason);
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }

    // Holds picture.jpg for as long as the fixture lives.
    test::TempDir pictures;

    std::string texts() const
    {
        // Joins the four fields as "width% height% | width height", so one comparison checks the
        // whole page state.
        return form->seNewWidthPer->text().toStdString() + " " +
               form->seNewHeightPer->text().toStdString() + " | " +
               form->edtNewWidth->text().toStdString() + " " +
               form->edtNewHeight->text().toStdString();
    }

    // Which inputs of the page take input now, besides the radio group.
    std::vector<std::string> takingInput() const
    {
        // isEnabled is also false when a parent panel is off, so the names list only the fields
        // the user can really type into, in a fixed order for the comparisons.
        std::vector<std::string> names;
        for (QWidget *w : std::initializer_list<QWidget *>{
                 form->seNewWidthPer, form->seNewHeightPer, form->btnAspectMain, form->edtNewWidth,
                 form->edtNewHeight, form->btnAspectPix}) {
            if (w->isEnabled())
                names.push_back(w->objectName().toStdString());
        }
        return names;
    }
};

TEST_F(SizePanelTest, FourStatesOfModeAndLock)
{
    using Names = std::vector<std::string>;
    // Percent mode, lock on: the state at start.
    EXPECT_EQ(takingInput(), (Names{"seNewWidthPer", "btnAspectMain"}));

    // Both lock buttons share one checked state. Clicking the percent lock off clears the pixel
    // lock too and frees the percent height.
    QTest::mouseClick(form->btnAspectMain, Qt::LeftButton); // Percent, lock off
    EXPECT_EQ(takingInput(), (Names{"seNewWidthPer", "seNewHeightPer", "btnAspectMain"}));
    EXPECT_FALSE(form->btnAspectMain->isChecked());
    EXPECT_FALSE(form->btnAspectPix->isChecked());

    test::chooseItem(form->rgSizeOption, 1); // Pixel, lock off
    EXPECT_EQ(takingInput(), (Names{"edtNewWidth", "edtNewHeight", "btnAspectPix"}));

    QTest::mouseClick(form->btnAspectPix, Qt::LeftButton); // Pixel, lock on
    EXPECT_EQ(takingInput(), (Names{"edtNewWidth", "btnAspectPix"}));
    EXPECT_TRUE(form->btnAspectMain->isChecked());
    EXPECT_TRUE(form->btnAspectPix->isChecked());

    test::chooseItem(form->rgSizeOption, 0); // Percent, lock on again
    EXPECT_EQ(takingInput(), (Names{"seNewWidthPer", "btnAspectMain"}));
    // ownEnabled is used because the check is about the panels themselves: the mode turns the
    // pixel panel off as a whole.
    EXPECT_TRUE(ownEnabled(form->pnlNewDimPer));
    EXPECT_FALSE(ownEnabled(form->pnlNewDimPix));
}

TEST_F(SizePanelTest, ALockOnTheRowThatIsOffCannotBeClicked)
{
    // At start the pixel row is off, so this click changes nothing: both locks stay on and the
    // percent height stays locked.
    QTest::mouseClick(form->btnAspectPix, Qt::LeftButton);
    EXPECT_TRUE(form->btnAspectPix->isChecked());
    EXPECT_TRUE(form->btnAspectMain->isChecked());
    EXPECT_FALSE(form->seNewHeightPer->isEnabled());
}

TEST_F(SizePanelTest, TheRowThatIsOffKeepsItsLookWhatIsDisabledItselfLooksDisabled)
{
    // The lambda reports whether a widget paints the same text and base colours as an active one.
    // It reads the colour group the widget is actually drawn with, Disabled when it is off.
    const auto looksNormal = [](QWidget *w) {
        QCoreApplication::processEvents(); // the paints that a switch asked for
        const QPalette::ColorGroup group = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
        return w->palette().color(group, QPalette::Text) ==
                   w->palette().color(QPalette::Active, QPalette::Text) &&
               w->palette().color(group, QPalette::Base) ==
                   w->palette().color(QPalette::Active, QPalette::Base);
    };
    // At start the pixel row is off: its width edit looks normal, the locked height does not.
    EXPECT_FALSE(form->edtNewWidth->isEnabled());
    // The width edit is off only because its row is off, and it keeps the normal look. The heights
    // are off because of the lock, and they look disabled.
    EXPECT_TRUE(looksNormal(form->edtNewWidth));
    EXPECT_FALSE(looksNormal(form->edtNewHeight));
    EXPECT_FALSE(looksNormal(form->seNewHeightPer));

    test::chooseItem(form->rgSizeOption, 1);
    EXPECT_FALSE(form->seNewWidthPer->isEnabled());
    EXPECT_TRUE(looksNormal(form->seNewWidthPer));
    EXPECT_FALSE(looksNormal(form->seNewHeightPer));

    QTest::mouseClick(form->btnAspectPix, Qt::LeftButton); // lock off
    EXPECT_TRUE(looksNormal(form->seNewHeightPer));
    EXPECT_TRUE(looksNormal(form->edtNewHeight));
}

TEST_F(SizePanelTest, PixelModeKeepsTheEditsAndPercentModeRecomputesThem)
{
    // 640 × 480 at 50 % gives 320 × 240.
    showPicture(640, 480);
    typeInto(form->seNewWidthPer, "50");
    EXPECT_EQ(texts(), "50 50 | 320 240");

    test::chooseItem(form->rgSizeOption, 1);
    EXPECT_EQ(texts(), "50 50 | 320 240");
    // The pixel rule changes the pixel edits only; the percentages stay at 50.
    typeInto(form->edtNewWidth, "100"); // the aspect rule sets the height
    EXPECT_EQ(texts(), "50 50 | 100 77");

    // Going back to percent mode recomputes the edits from 50 % of the original size. The typed
    // 100 is dropped and no message is shown.
    test::chooseItem(form->rgSizeOption, 0);
    EXPECT_EQ(texts(), "50 50 | 320 240");
    EXPECT_TRUE(desk.log.empty());
}

TEST_F(SizePanelTest, ChoosingTheModeThatIsOnRunsNothing)
{
    showPicture(640, 480);
    form->edtNewWidth->setText("7");
    // Percent is already on, so choosing it again runs no recomputation and the hand-set "7"
    // survives. Test 202 shows the opposite case.
    test::chooseItem(form->rgSizeOption, 0);
    EXPECT_EQ(form->edtNewWidth->text(), "7");
}

TEST_F(SizePanelTest, TheLocksMoveTogetherAndRecomputeNothing)
{
    showPicture(640, 480);
    typeInto(form->seNewWidthPer, "50");
    // Each spy counts the text changes of one field, in the order of texts(). Only the height
    // percentage spy is checked below.
    QSignalSpy spies[] = {{form->seNewWidthPer, &QLineEdit::textChanged},
                          {form->seNewHeightPer, &QLineEdit::textChanged},
                          {form->edtNewWidth, &QLineEdit::textChanged},
                          {form->edtNewHeight, &QLineEdit::textChanged}};

    QTest::mouseClick(form->btnAspectMain, Qt::LeftButton);
    EXPECT_FALSE(form->btnAspectPix->isChecked());
    EXPECT_TRUE(ownEnabled(form->seNewHeightPer));
    EXPECT_TRUE(ownEnabled(form->edtNewHeight));

    typeInto(form->seNewHeightPer, "30"); // unlocked: only the height moves
    // With the lock off, 30 % of 480 gives 144, and the width pixels stay at 320.
    EXPECT_EQ(texts(), "50 30 | 320 144");

    QTest::mouseClick(form->btnAspectMain, Qt::LeftButton); // on again: nothing recomputed
    EXPECT_TRUE(form->btnAspectPix->isChecked());
    EXPECT_FALSE(ownEnabled(form->seNewHeightPer));
    EXPECT_FALSE(ownEnabled(form->edtNewHeight));
    EXPECT_EQ(texts(), "50 30 | 320 144");

    typeInto(form->seNewWidthPer, "20"); // the next change of the width brings the height along
    // The locked height follows the width again: 20 % of 640 is 128 and 20 % of 480 is 96.
    EXPECT_EQ(texts(), "20 20 | 128 96");
    EXPECT_GT(spies[1].count(), 0);
}

TEST_F(SizePanelTest, ThePixelRowsLockSwitchesThePercentRowsToo)
{
    test::chooseItem(form->rgSizeOption, 1);
    // In pixel mode the pixel lock can be clicked. Turning it off clears the percent lock as well.
    QTest::mouseClick(form->btnAspectPix, Qt::LeftButton);
    EXPECT_FALSE(form->btnAspectMain->isChecked());
    // The percent row is off in pixel mode, so its height is checked with ownEnabled. The pixel
    // height is in the active row, so isEnabled is enough.
    EXPECT_TRUE(ownEnabled(form->seNewHeightPer));
    EXPECT_TRUE(form->edtNewHeight->isEnabled());
}

TEST_F(SizePanelTest, ArrowKeysInTheRadioGroupSwitchTheModeToo)
{
    showPicture(640, 480);
    form->edtNewWidth->setText("7");
    QWidget *percent = form->rgSizeOption->button(0);
    percent->setFocus(Qt::TabFocusReason);
    // The arrow key moves the selection and the focus to the pixel button. The Left key below is
    // therefore sent to whichever widget holds focus now.
    QTest::keyClick(percent, Qt::Key_Right);
    EXPECT_EQ(form->rgSizeOption->itemIndex(), 1);
    EXPECT_TRUE(ownEnabled(form->pnlNewDimPix));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(form->rgSizeOption->itemIndex(), 0);
    EXPECT_EQ(form->edtNewWidth->text(), "640"); // Percent mode recomputed the edits
}

TEST_F(SizePanelTest, AtStartAPercentageChangesNoPixelEdit)
{
    typeInto(form->seNewWidthPer, "50");
    // No picture was shown, so the original sizes give nothing and both pixel edits stay 0.
    EXPECT_EQ(texts(), "50 50 | 0 0");
}

TEST_F(SizePanelTest, TypedPixelSizesAreValidatedKeystrokeByKeystroke)
{
    showPicture(640, 480);
    test::chooseItem(form->rgSizeOption, 1);
    // The height follows each of the keystrokes "3", "33" and "333" through the aspect rule.
    typeInto(form->edtNewWidth, "333");
    EXPECT_EQ(texts(), "100 100 | 333 255");

    // A letter is not a valid size. The width resets to "0" and the locked height follows it to 0.
    typeInto(form->edtNewWidth, "abc"); // each letter is reset to "0" inside its own keystroke
    EXPECT_EQ(texts(), "100 100 | 0 0");

    typeInto(form->edtNewWidth, "5001");
    // Exactly one message is expected: only the final "5001" is too large, and the edits are then
    // reset to 0.
    EXPECT_EQ(desk.log, std::vector<std::string>{"message: Image size too large to process"});
    EXPECT_EQ(texts(), "100 100 | 0 0");
}

TEST_F(SizePanelTest, NestedRunsThroughTheRealControlsGiveTheWorkedCascade)
{
    // 4000 x 3000, lock on, width percentage 200: four messages, both edits "0".
    showPicture(4000, 3000);
    // setText makes a single change without keystrokes. All four messages come from that one
    // change and the runs it starts in the linked fields.
    form->seNewWidthPer->setText("200");
    EXPECT_EQ(desk.log, std::vector<std::string>(4, "message: Image size too large to process"));
    EXPECT_EQ(texts(), "200 200 | 0 0");

    // Lock off: one message, the width back to "0", the height written after it.
    desk.log.clear();
    // 100 % of 4000 × 3000 shows no message. It leaves the height at 3000, which the unlocked step
    // below does not touch.
    form->seNewWidthPer->setText("100");
    QTest::mouseClick(form->btnAspectMain, Qt::LeftButton);
    form->seNewWidthPer->setText("200");
    EXPECT_EQ(desk.log, std::vector<std::string>(1, "message: Image size too large to process"));
    EXPECT_EQ(texts(), "200 100 | 0 3000");
}

TEST_F(SizePanelTest, EachAutoRepeatStepRunsThePercentRule)
{
    showPicture(640, 480);
    // The fake timer replaces the spin edit's own repeat timer. The test fires each repeat by hand
    // and reads the intervals it was started with.
    auto timer = std::make_unique<test::FakeRepeatTimer>();
    test::FakeRepeatTimer *fired = timer.get();
    form->seNewWidthPer->setRepeatTimer(std::move(timer));
    QWidget *up = form->seNewWidthPer->upArrow();
    QTest::mousePress(up, Qt::LeftButton, {}, up->rect().center());
    // Pressing the arrow starts the timer once, with a 400 ms first delay.
    EXPECT_EQ(fired->starts, std::vector<int>{400});
    fired->fire();
    // Each fire runs the percent rule. 640 × 101 / 100 = 646.4 shows as 647 and 484.8 shows as
    // 485, so the fractions here round up.
    EXPECT_EQ(texts(), "101 101 | 647 485");
    fired->fire();
    EXPECT_EQ(texts(), "102 102 | 653 490");
    // The timer is started again only once, with 100 ms, after the first repeat, even though a
    // second repeat has fired.
    EXPECT_EQ(fired->starts, (std::vector<int>{400, 100}));
    QTest::mouseRelease(up, Qt::LeftButton, {}, up->rect().center());
    // The release leaves the field at 103, one step past the last fire.
    EXPECT_EQ(texts(), "103 103 | 660 495");
}

} // namespace
} // namespace quorvant
