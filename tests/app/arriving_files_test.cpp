// SPDX-License-Identifier: GPL-3.0-or-later
// Files that reach the window from outside its file dialog: named on the command line (paths
// and file URIs) or dropped on it. Each must leave the window as the dialog's choice of the same
// files would, boxes included.

#include "window_fixture.h"

#include "app/controls.h"
#include "app/start_arguments.h"
#include "gui_support.h"
#include "pictures/picture_view.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace quorvant {
namespace {

using Log = std::vector<std::string>;
using Paths = std::vector<std::string>;

class ArrivingFiles : public ::testing::Test, public test::WindowFixture
{
protected:
    std::string photo(const std::string &name, int width = 24, int height = 16)
    {
        return test::writePhoto(sources, name, width, height);
    }

    // Lets the window draw, and runs what the drawing and the drop posted.
    void settle()
    {
        QCoreApplication::processEvents();
        form->repaint();
        QCoreApplication::processEvents();
    }

    // Everything a choice of files shows or keeps, and the boxes it brought up.
    std::string shown() const
    {
        const auto t = [](const QString &s) { return s.toStdString(); };
        std::string state =
            t(form->lblOrigWidthDim->text()) + "x" + t(form->lblOrigHeightDim->text()) + " " +
            t(form->seNewWidthPer->text()) + "% " + t(form->edtNewWidth->text()) + "x" +
            t(form->edtNewHeight->text()) + " file '" + t(form->lblFile->text()) + "' " +
            (form->selection().MultiMode() ? "multi" : "single") + " current '" +
            form->selection().CurrentFile() + "' list";
        for (const std::string &path : form->selection().FileList())
            state += " " + path;
        state +=
            " thumbs " + std::to_string(form->selection().ThumbCount()) + "/" +
            std::to_string(form->scbThumb->content()->findChildren<ThumbnailFrame *>().size());
        state += form->scbThumb->isVisible() ? " grid" : "";
        state += form->imgSingle->isVisible() ? " preview" : "";
        for (const std::string &line : desk.log) {
            if (line.rfind("open: ", 0) != 0)
                state += "\n" + line;
        }
        return state;
    }

    // What a fresh window shows after the file dialog chose `paths`.
    std::string shownAfterTheDialog(const Paths &paths)
    {
        freshWindow();
        if (paths.size() == 1)
            selectFile(paths.front());
        else
            selectFiles(paths);
        settle();
        return shown();
    }

    // What a fresh window shows when started with `arguments` from the source folder.
    std::string shownAfterStarting(const Paths &arguments)
    {
        freshWindow();
        const StartRequest request = readStartArguments(arguments, sources.path());
        form->takeFiles(request.files, request.skipped);
        settle();
        return shown();
    }

    // What a fresh window shows after `urls` were dropped on it.
    std::string shownAfterDropping(const QList<QUrl> &urls)
    {
        freshWindow();
        QMimeData data;
        data.setUrls(urls);
        const test::DropAnswer answer = test::dragAndDrop(form.get(), data);
        EXPECT_TRUE(answer.entered && answer.dropped);
        settle();
        return shown();
    }

    static QUrl url(const std::string &path)
    {
        return QUrl::fromLocalFile(QString::fromStdString(path));
    }

    test::TempDir sources;
};

TEST_F(ArrivingFiles, StartArgumentsChooseAsTheDialogWould)
{
    const std::string a = photo("a.jpg", 40, 30);
    const std::string b = photo("b.jpg", 16, 24);
    const std::string spaced = photo("my photo #1.jpg", 20, 10);
    const std::string bitmap = sources.file("drawing.bmp");
    test::writeFile(bitmap, {'B', 'M'});
    const std::string gone = sources.file("gone.jpg");
    std::filesystem::create_directory(sources.file("sub"));
    const struct
    {
        const char *what;
        Paths arguments;
        Paths dialogChoice;
    } cases[] = {
        {"one path", {a}, {a}},
        {"a relative path", {"b.jpg"}, {b}},
        {"a path with dot steps", {"./sub/../a.jpg"}, {sources.file("sub/../a.jpg")}},
        {"a file URI with escapes",
         {"file://" + sources.path() + "/my%20photo%20%231.jpg"},
         {spaced}},
        {"a missing file", {"gone.jpg"}, {gone}},
        {"not a JPEG", {bitmap}, {bitmap}},
        {"several, in their order",
         {"b.jpg", "file://localhost" + sources.path() + "/a.jpg", spaced},
         {b, a, spaced}},
        {"several with a missing one", {a, "gone.jpg", b}, {a, gone, b}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shownAfterStarting(c.arguments), shownAfterTheDialog(c.dialogChoice));
    }
}

// "link" leads to "album/inner", so "link/../photo.jpg" is album/photo.jpg (40 x 30) to the
// kernel; cut short lexically it would be the decoy beside the link (16 x 24). However the path
// comes in, the window opens the kernel's file, and keeps the path as it was given.
TEST_F(ArrivingFiles, APathThroughASymbolicLinkOpensTheFileTheKernelMeans)
{
    std::filesystem::create_directories(sources.file("album/inner"));
    photo("album/photo.jpg", 40, 30);
    photo("photo.jpg", 16, 24);
    std::filesystem::create_directory_symlink("album/inner", sources.file("link"));
    const std::string through = sources.file("link/../photo.jpg");
    const struct
    {
        const char *how;
        std::function<void()> choose;
    } ways[] = {
        {"a relative start argument",
         [&] {
             const StartRequest request =
                 readStartArguments({"link/../photo.jpg"}, sources.path());
             form->takeFiles(request.files, request.skipped);
         }},
        {"a file URI",
         [&] {
             const StartRequest request = readStartArguments({"file://" + through}, "/");
             form->takeFiles(request.files, request.skipped);
         }},
        {"a drop",
         [&] {
             QMimeData data;
             data.setUrls({url(through)});
             test::dragAndDrop(form.get(), data);
         }},
        {"the file dialog", [&] { selectFile(through); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        freshWindow();
        way.choose();
        settle();
        EXPECT_EQ(form->lblOrigWidthDim->text(), "40");
        EXPECT_EQ(form->lblOrigHeightDim->text(), "30");
        EXPECT_EQ(form->selection().CurrentFile(), through);
    }
    // Several at once go the same way, into the list as given.
    freshWindow();
    const StartRequest request =
        readStartArguments({"link/../photo.jpg", "photo.jpg"}, sources.path());
    form->takeFiles(request.files, request.skipped);
    settle();
    EXPECT_EQ(form->selection().FileList(), (Paths{through, sources.file("photo.jpg")}));
    const QList<ThumbnailFrame *> frames =
        form->scbThumb->content()->findChildren<ThumbnailFrame *>();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0]->findChild<PictureView *>()->picture().width(), 40);
    EXPECT_EQ(frames[1]->findChild<PictureView *>()->picture().width(), 16);
}

TEST_F(ArrivingFiles, WhatNamesNoLocalFileIsToldInOneBoxAfterTheRestIsTaken)
{
    const std::string a = photo("a.jpg", 40, 30);
    const std::string expectedAfterA = shownAfterTheDialog({a});

    EXPECT_EQ(shownAfterStarting({"sftp://host/x.jpg", a, "file://elsewhere/y.jpg"}),
              expectedAfterA + "\nerror: Not opened:\n"
                               "sftp://host/x.jpg: not a local file.\n"
                               "file://elsewhere/y.jpg: a file on another machine.");

    // Nothing else named: the window stays as it opened.
    const std::string untouched = (freshWindow(), shown());
    EXPECT_EQ(shownAfterStarting({"https://example.org/a.jpg"}),
              untouched + "\nerror: Not opened: https://example.org/a.jpg: not a local file.");
}

TEST_F(ArrivingFiles, DroppedFilesAreChosenAsTheDialogWould)
{
    const std::string a = photo("a.jpg", 40, 30);
    const std::string b = photo("b.jpg", 16, 24);
    const std::string gif = sources.file("diagram.gif");
    test::writeFile(gif, {'G', 'I', 'F', '8', '9', 'a'});
    // A name that is not UTF-8 keeps its bytes from the drop's URL to the file.
    const std::string latin1 = photo("caf\xe9.jpg");

    EXPECT_EQ(shownAfterDropping({url(a)}), shownAfterTheDialog({a}));
    EXPECT_EQ(shownAfterDropping({url(b), url(a)}), shownAfterTheDialog({b, a}));
    EXPECT_EQ(shownAfterDropping(
                  {QUrl::fromEncoded(("file://" + sources.path() + "/caf%E9.jpg").c_str())}),
              shownAfterTheDialog({latin1}));
    // Anything else dropped: the loader's own error.
    const std::string afterGif = shownAfterDropping({url(gif)});
    EXPECT_EQ(afterGif, shownAfterTheDialog({gif}));
    EXPECT_NE(afterGif.find("error: Unknown picture file extension (.gif)"), std::string::npos)
        << afterGif;

    // A link from a browser is not a file here; a password in it is not shown.
    EXPECT_EQ(shownAfterDropping({url(a), QUrl("https://me:secret@example.org/a.jpg")}),
              shownAfterTheDialog({a}) +
                  "\nerror: Not opened: https://me@example.org/a.jpg: not a local file.");
}

TEST_F(ArrivingFiles, TheWindowTakesOnlyFilesAndOnlyAsACopy)
{
    const std::string a = photo("a.jpg");
    QMimeData files;
    files.setUrls({url(a)});

    // Offered a move (Shift held in the file manager), it answers that it copied: a move would
    // make the source delete the photo.
    test::DropAnswer answer =
        test::dragAndDrop(form.get(), files, Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    EXPECT_TRUE(answer.entered);
    EXPECT_EQ(answer.action, Qt::CopyAction);
    settle();
    EXPECT_EQ(form->selection().CurrentFile(), a);
    EXPECT_TRUE(test::fileExists(a));

    // A source that only moves, and text that is not a file, are refused before they land.
    QMimeData text;
    text.setText(QString::fromStdString(a));
    for (const auto &[data, offered] :
         {std::pair<QMimeData *, Qt::DropActions>{&files, Qt::MoveAction},
          {&text, Qt::CopyAction}}) {
        freshWindow();
        answer = test::dragAndDrop(form.get(), *data, offered, Qt::MoveAction);
        EXPECT_FALSE(answer.entered);
        EXPECT_FALSE(answer.dropped);
        settle();
        EXPECT_EQ(form->selection().CurrentFile(), "");
        EXPECT_TRUE(desk.log.empty());
    }

    // Over a size field the drop is the window's, not text typed into the field.
    for (QLineEdit *edit : form->findChildren<QLineEdit *>())
        EXPECT_FALSE(edit->acceptDrops()) << edit->objectName().toStdString();
}

} // namespace
} // namespace quorvant
