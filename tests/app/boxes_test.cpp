// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"
#include "app/boxes.h"

#include "gui_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <gtest/gtest.h>

#include <vector>

namespace quorvant {
namespace {

TEST(Boxes, MessageBoxHasTheTitleOneDefaultOkAndNoIcon)
{
    Box box(Box::Message, "Image(s) Resized!");
    EXPECT_EQ(box.windowTitle(), applicationTitle());
    EXPECT_EQ(box.textView()->text(), "Image(s) Resized!");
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
    EXPECT_LE(box.textView()->width(), half);
    EXPECT_GT(box.textView()->height(), 3 * box.textView()->fontMetrics().height());
}

// Every line of the box's text, as laid out at the width the box gives it.
std::vector<QTextLine> linesOf(const BoxText &text)
{
    std::vector<QTextLine> lines;
    for (QTextBlock block = text.document()->begin(); block.isValid(); block = block.next()) {
        for (int i = 0; i < block.layout()->lineCount(); ++i)
            lines.push_back(block.layout()->lineAt(i));
    }
    return lines;
}

TEST(Boxes, ALongPathBreaksAnywhereAndIsShownWhole)
{
    const QString path = "Cannot open file \"/home/me/" + QString("x").repeated(600) +
                         "/IMG_0001.jpg\". No such file or directory.";
    Box box(Box::Error, path);
    box.adjustSize();
    const BoxText *text = box.textView();
    const int half = QGuiApplication::primaryScreen()->geometry().width() / 2;
    EXPECT_LE(text->width(), half);
    EXPECT_LE(box.width(), half + 200); // the icon, the margins: not the path's own width

    // The path is cut into lines, none of them running past the text's edge, and the text is
    // tall enough to show them all.
    const std::vector<QTextLine> lines = linesOf(*text);
    ASSERT_GE(lines.size(), 3u);
    for (const QTextLine &line : lines)
        EXPECT_LE(line.naturalTextWidth(), text->width());
    EXPECT_GE(text->height(), qRound(lines.back().rect().bottom()));
    // Copied out of the box, it is the path as it was.
    EXPECT_EQ(text->text(), path);
}

TEST(Boxes, AShortMessageStaysOnOneLineAndMultiLineTextKeepsItsLines)
{
    Box one(Box::Message, "Image(s) Resized!");
    EXPECT_EQ(linesOf(*one.textView()).size(), 1u);
    EXPECT_EQ(one.textView()->width(),
              qCeil(one.textView()->document()->idealWidth())); // no room to spare either
    Box three(Box::Error, "Not opened:\na: not a local file.\nb: not a local file.");
    EXPECT_EQ(linesOf(*three.textView()).size(), 3u);
}

TEST(Boxes, EnterAndEscapeBothCloseTheBox)
{
    // Also once the text has been clicked into, to copy from it.
    for (const bool inText : {false, true}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            Box box(Box::Message, "x");
            test::answerModal([&] { box.run(); },
                              [&](QWidget *modal) {
                                  EXPECT_EQ(modal, &box);
                                  // Keys go to the focus, which an active box has.
                                  ASSERT_TRUE(QTest::qWaitForWindowActive(modal));
                                  if (inText) {
                                      box.textView()->setFocus();
                                      EXPECT_EQ(QApplication::focusWidget(), box.textView());
                                  }
                                  QTest::keyClick(QApplication::focusWidget(), key);
                              });
            EXPECT_FALSE(box.isVisible()) << inText << " " << key;
        }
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
                              shown = box->textView()->text();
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
                          shown = box->textView()->text();
                          box->accept();
                      });
    EXPECT_EQ(shown, "Image(s) Resized!");
}

} // namespace
} // namespace quorvant
