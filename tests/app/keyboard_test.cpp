// SPDX-License-Identifier: GPL-3.0-or-later
// The window from the keyboard: each button's key, named where the pointer and a screen reader
// find it, working from wherever the focus is; and a whole run without the mouse, the file
// dialog, the folder picker and the boxes answered by the test.

#include "window_fixture.h"

#include "app/controls.h"
#include "gui_support.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quorvant {
namespace {

using Log = std::vector<std::string>;
using Paths = std::vector<std::string>;

class Keyboard : public ::testing::Test, public test::WindowFixture
{
public:
    void SetUp() override
    {
        // Keys go to the active window only.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::string photo(const std::string &name, int width, int height)
    {
        return test::writePhoto(sources, name, width, height);
    }

    // A key pressed where the focus is, as the user presses it.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = QApplication::focusWidget();
        QTest::keyClick(target ? target : QApplication::activeWindow(), key, modifiers);
    }

    // Tab until `input` has the focus; false when it never comes.
    static bool tabTo(QWidget *input)
    {
        for (int i = 0; i < 12 && QApplication::focusWidget() != input; ++i)
            press(Qt::Key_Tab);
        return QApplication::focusWidget() == input;
    }

    test::TempDir sources;
    test::TempDir destination;
};

TEST_F(Keyboard, EachButtonNamesItsKeyAndStaysAsDrawn)
{
    const struct
    {
        QPushButton *TMainForm::*button;
        QKeySequence key;
        const char *caption;
        const char *toolTip;
        const char *description;
    } cases[] = {
        {&TMainForm::btnSingleOpen, QKeySequence(Qt::CTRL | Qt::Key_O), "Select File ...",
         "Select File (Ctrl+O)", "Shortcut: Ctrl+O"},
        {&TMainForm::btnMultiOpen, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O),
         "Select Multiple Files ...",
         "Select Multiple Files (Ctrl+Shift+O; a folder: Ctrl+Shift+F)",
         "Shortcut: Ctrl+Shift+O; a folder: Ctrl+Shift+F"},
        {&TMainForm::Button1, QKeySequence(Qt::CTRL | Qt::Key_R), "Resize", "Resize (Ctrl+R)",
         "Shortcut: Ctrl+R"},
        {&TMainForm::Button2, QKeySequence(Qt::Key_Escape), "Cancel", "Cancel (Esc)",
         "Shortcut: Esc"},
    };
    for (const auto &c : cases) {
        QPushButton *button = (*form).*c.button;
        SCOPED_TRACE(c.caption);
        const auto shortcuts = button->findChildren<QShortcut *>();
        // The button's own key first; a further one is a variant of its action.
        ASSERT_GE(shortcuts.size(), 1);
        EXPECT_EQ(shortcuts.front()->key(), c.key);
        EXPECT_EQ(button->toolTip().toStdString(), c.toolTip);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(button)
                      ->text(QAccessible::Description)
                      .toStdString(),
                  c.description);
        // As drawn: the caption without a mnemonic, and no focus frame ever.
        EXPECT_EQ(button->text().toStdString(), c.caption);
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
}

// Each key from wherever the focus is, a size field included: the keys are the window's, not
// taken as typing.
TEST_F(Keyboard, EachKeyDoesWhatItsButtonDoesFromAnyInput)
{
    const std::string single = photo("single.jpg", 40, 30);
    const struct
    {
        const char *what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<void(Keyboard &)> check;
    } keys[] = {
        {"Ctrl+O", Qt::Key_O, Qt::ControlModifier,
         [](Keyboard &t) {
             EXPECT_EQ(t.desk.log, Log{"open: single|"});
             EXPECT_FALSE(t.form->selection().MultiMode());
         }},
        {"Ctrl+Shift+O", Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier,
         [](Keyboard &t) {
             EXPECT_EQ(t.desk.log, Log{"open: multiple|"});
             EXPECT_TRUE(t.form->selection().MultiMode());
         }},
        {"Ctrl+R", Qt::Key_R, Qt::ControlModifier,
         [](Keyboard &t) { EXPECT_EQ(t.desk.log, Log{"browse: Select Destination Folder"}); }},
        {"Escape",
         Qt::Key_Escape,
         {},
         [](Keyboard &t) {
             EXPECT_TRUE(t.desk.log.empty());
             EXPECT_EQ(t.sizes(), "0 0 | 100 100 | 0 0");
             EXPECT_EQ(t.form->lblFile->text(), "");
         }},
    };
    QWidget *const inputs[] = {form->seNewWidthPer, form->rgSizeOption->button(0),
                               form->pcControls->findChild<QTabBar *>()};
    for (QWidget *focus : inputs) {
        for (const auto &k : keys) {
            SCOPED_TRACE(std::string(k.what) + " in " + focus->metaObject()->className());
            form->takeSingleFile(single); // something for Escape to clear
            focus->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), focus);
            desk.log.clear();
            press(k.key, k.modifiers);
            k.check(*this);
            if (k.key != Qt::Key_Escape) {
                EXPECT_EQ(form->seNewWidthPer->text(), "100"); // nothing typed into it
            }
        }
    }
}

TEST_F(Keyboard, AWholeRunWithoutTheMouse)
{
    const std::string source = photo("holiday.jpg", 40, 30);
    desk.chosen.push_back(Paths{source});
    desk.folder = destination.path();

    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(sizes(), "40 30 | 100 100 | 40 30");
    EXPECT_EQ(form->lblFile->text(), "holiday.jpg");

    // Half the size, typed into the width percentage; the aspect lock follows with the height.
    ASSERT_TRUE(tabTo(form->seNewWidthPer));
    press(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->seNewWidthPer, "50");
    EXPECT_EQ(sizes(), "40 30 | 50 50 | 20 15");

    press(Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(desk.log, (Log{"open: single|", "browse: Select Destination Folder", "busy cursor",
                             "default cursor", "message: Image(s) Resized!"}));
    const test::Decoded written =
        test::decodeJpeg(test::readFile(destination.file("holiday.jpg")));
    EXPECT_EQ(written.raster.width, 20);
    EXPECT_EQ(written.raster.height, 15);

    // Escape is Cancel once the run is over.
    press(Qt::Key_Escape);
    EXPECT_EQ(sizes(), "0 0 | 100 100 | 0 0");
    EXPECT_EQ(form->lblFile->text(), "");
}

} // namespace
} // namespace quorvant
