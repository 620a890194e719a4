// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says when a run ends: the photos written damaged and those skipped are named
// after the first line; the boxes reach screen readers as alerts with their text; the two
// chain toggles can be told apart.

#include "window_fixture.h"

#include "app/boxes.h"
#include "app/run_controller.h"
#include "gui_support.h"
#include "test_support.h"

#include <QAccessible>
#include <QComboBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

TEST(EndMessage, NamesDamagedAndSkippedPhotosAfterTheFirstLine)
{
    RunOutcome done;
    EXPECT_EQ(RunController::endMessage(done, 0), "Image(s) Resized!");

    done.warnings = {{1, "/p/b.jpg", "Premature end of JPEG file"}};
    done.skips = {{2, "/p/c.jpg", "/out/c.jpg"}};
    EXPECT_EQ(RunController::endMessage(done, 3),
              "Image(s) Resized!\n\n"
              "Written with a warning:\n/p/b.jpg: Premature end of JPEG file\n\n"
              "Skipped, since a file of the same name is there:\n/p/c.jpg (/out/c.jpg)");

    RunOutcome stopped;
    stopped.ending = RunOutcome::Ending::Stopped;
    stopped.written = 2;
    stopped.warnings = {{0, "/p/a.jpg", "Corrupt JPEG data"}};
    EXPECT_EQ(RunController::endMessage(stopped, 5),
              "Resize stopped: 2 of 5 image(s) resized.\n\n"
              "Written with a warning:\n/p/a.jpg: Corrupt JPEG data");

    // A long list is cut short, saying how many more there are.
    RunOutcome many;
    for (std::size_t i = 0; i < 13; ++i)
        many.skips.push_back({i, "s" + std::to_string(i), "o" + std::to_string(i)});
    const std::string text = RunController::endMessage(many, 13);
    EXPECT_NE(text.find("\ns9 (o9)\nand 3 more"), std::string::npos) << text;
    EXPECT_EQ(text.find("s10"), std::string::npos);
}

class EndBox : public ::testing::Test, public test::WindowFixture
{
protected:
    test::TempDir sources, destination;
};

// A photo cut short is written as far as it could be read, and one whose name is taken is
// skipped: the box still starts with "Image(s) Resized!", then names both.
TEST_F(EndBox, ARunWithDamagedAndSkippedPhotosNamesThem)
{
    const std::string sound = test::writePhoto(sources, "sound.jpg", 32, 32);
    const std::string cut = sources.file("cut.jpg");
    test::Bytes bytes = test::readFile(test::writePhoto(sources, "whole.jpg", 64, 64));
    bytes.resize(bytes.size() / 2);
    test::writeFile(cut, bytes);
    const std::string taken = test::writePhoto(sources, "taken.jpg", 16, 16);
    test::writeFile(destination.file("taken.jpg"), test::Bytes{1});
    selectFiles(std::vector<std::string>{sound, cut, taken});
    auto *tabs = form->pcControls->findChild<QTabBar *>();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    form->cbExisting->setCurrentIndex(1); // skip
    desk.folder = destination.path();
    desk.log.clear();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd());
    ASSERT_FALSE(desk.log.empty());
    EXPECT_EQ(desk.log.back(), "message: Image(s) Resized!\n\nWritten with a warning:\n" + cut +
                                   ": Premature end of JPEG file\n\nSkipped, since a file of "
                                   "the same name is there:\n" +
                                   taken + " (" + destination.file("taken.jpg") + ")");
}

TEST(BoxAccessibility, ABoxIsAnAlertWithItsText)
{
    for (const Box::Kind kind : {Box::Message, Box::Error}) {
        Box box(kind, "Image(s) Resized!\n\nSkipped: a.jpg");
        QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(&box);
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->role(), QAccessible::AlertMessage);
        EXPECT_EQ(alert->text(QAccessible::Description), "Image(s) Resized!\n\nSkipped: a.jpg");
        QAccessibleInterface *text = QAccessible::queryAccessibleInterface(box.textView());
        EXPECT_EQ(text->role(), QAccessible::StaticText);
        EXPECT_EQ(text->text(QAccessible::Name), "Image(s) Resized!\n\nSkipped: a.jpg");
        // Tab stays on OK: the text is not a field to land in.
        EXPECT_FALSE(box.textView()->focusPolicy() & Qt::TabFocus);
    }
}

TEST_F(EndBox, TheTwoChainTogglesAreToldApart)
{
    const auto name = [](QWidget *w) {
        return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
    };
    EXPECT_NE(name(form->btnAspectMain), name(form->btnAspectPix));
    EXPECT_FALSE(form->btnAspectMain->toolTip().isEmpty());
    EXPECT_FALSE(form->btnAspectPix->toolTip().isEmpty());
    EXPECT_NE(form->btnAspectMain->toolTip(), form->btnAspectPix->toolTip());
}

} // namespace
} // namespace quorvant
