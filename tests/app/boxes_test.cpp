#include "app/application.h"
#include "app/boxes.h"

#include "gui_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

TEST(Boxes, MessageBoxHasTheTitleOneDefaultOkAndNoIcon)
{
    Box box(Box::Message, "Image(s) Resized!");
    EXPECT_EQ(box.windowTitle(), applicationTitle());
    EXPECT_EQ(box.textLabel()->text(), "Image(s) Resized!");
    EXPECT_EQ(box.iconLabel(), nullptr);
    EXPECT_EQ(box.findChildren<QPushButton *>().size(), 1);
    EXPECT_EQ(box.okButton()->text(), "OK");
    EXPECT_TRUE(box.okButton()->isDefault());
    EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
}

TEST(Boxes, ErrorBoxShowsTheStopIcon)
{
    Box box(Box::Error, "JPEG error #42.");
    ASSERT_NE(box.iconLabel(), nullptr);
    EXPECT_FALSE(box.iconLabel()->pixmap().isNull());
}

TEST(Boxes, LongTextsWrapAtHalfTheScreensWidth)
{
    Box box(Box::Message, QString("word ").repeated(400));
    box.adjustSize();
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_TRUE(box.textLabel()->wordWrap());
    EXPECT_LE(box.textLabel()->width(), half);
    EXPECT_GT(box.textLabel()->height(), 3 * box.textLabel()->fontMetrics().height());
}

TEST(Boxes, EnterAndEscapeBothCloseTheBox)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        Box box(Box::Message, "x");
        test::answerModal([&] { box.run(); },
                          [&](QWidget *modal) {
                              EXPECT_EQ(modal, &box);
                              QTest::keyClick(modal, key);
                          });
        EXPECT_FALSE(box.isVisible());
    }
}

TEST(Boxes, ShownCentredOnTheScreen)
{
    Box box(Box::Message, "Image size too large to process");
    QPoint centre;
    test::answerModal([&] { box.run(); },
                      [&](QWidget *modal) {
                          centre = modal->geometry().center();
                          static_cast<QDialog *>(modal)->accept();
                      });
    const QPoint screen = QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE((centre - screen).manhattanLength(), 4);
}

// The error box adds a period when the message ends in a character above "." itself.
TEST(Boxes, ErrorBoxTextGetsItsClosingPeriod)
{
    const struct
    {
        const char *message;
        const char *shown;
    } cases[] = {
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"JPEG error #42", "JPEG error #42."},
        {"Cannot open /home/", "Cannot open /home/."},
        {"Drive C:", "Drive C:."},
        {"Ends with a period.", "Ends with a period."},
        {"Done!", "Done!"},
        {"(closed)", "(closed)"},
        {"a, ", "a, "},
        {"", ""},
    };
    DialogBoxes boxes;
    for (const auto &c : cases) {
        QString shown;
        test::answerModal([&] { boxes.showError(c.message); },
                          [&](QWidget *modal) {
                              auto *box = static_cast<Box *>(modal);
                              EXPECT_EQ(box->kind(), Box::Error);
                              shown = box->textLabel()->text();
                              box->accept();
                          });
        EXPECT_EQ(shown.toStdString(), c.shown);
    }
}

TEST(Boxes, TheMessageBoxShowsItsTextAsItIs)
{
    DialogBoxes boxes;
    QString shown;
    test::answerModal([&] { boxes.showMessage("Image(s) Resized!"); },
                      [&](QWidget *modal) {
                          auto *box = static_cast<Box *>(modal);
                          EXPECT_EQ(box->kind(), Box::Message);
                          shown = box->textLabel()->text();
                          box->accept();
                      });
    EXPECT_EQ(shown, "Image(s) Resized!");
}

} // namespace
} // namespace quorvant
