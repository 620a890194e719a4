// SPDX-License-Identifier: GPL-3.0-or-later
// Whole folders chosen in the window: dropped, named at start or chosen with the file dialog's
// folder mode. Their pictures become a multiple selection, listed in the background, and a
// Resize keeps their tree below the destination.

#include "window_fixture.h"

#include "app/controls.h"
#include "app/gauge.h"
#include "resize/batch.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "test_support.h"
#include "window_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace quorvant {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

class WindowFolders : public ::testing::Test, public test::WindowFixture
{
protected:
    void SetUp() override
    {
        fs::create_directories(lib + "/June/beach");
        fs::create_directories(lib + "/May");
        fs::create_directories(lib + "/.thumbnails");
        int size = 20;
        for (const char *photo :
             {"/June/beach/IMG_1.jpg", "/May/IMG_1.jpg", "/top.jpg", "/.thumbnails/top.jpg"}) {
            test::writePhoto(sources, std::string("2024") + photo, size, size * 3 / 4);
            size += 4;
        }
        test::writeFile(lib + "/May/notes.txt", {'h', 'i'});
        fs::create_directory_symlink("..", lib + "/May/up");
    }

    // The names of the thumbnails in the grid, in the order they were made.
    Paths thumbnailNames() const
    {
        Paths names;
        for (PictureView *view : test::thumbnailViews(*form))
            names.push_back(view->accessibleName().toStdString());
        return names;
    }

    bool waitForListing()
    {
        return test::runEventsUntil([this] { return !form->isListing(); });
    }

    // Every file and folder below `root`, with the files' bytes.
    static std::map<std::string, test::Bytes> treeOf(const std::string &root)
    {
        std::map<std::string, test::Bytes> all;
        for (const auto &entry : fs::recursive_directory_iterator(root)) {
            const std::string below = fs::relative(entry.path(), root);
            all[entry.is_directory() ? below + "/" : below] =
                entry.is_directory() ? test::Bytes{} : test::readFile(entry.path());
        }
        return all;
    }

    test::TempDir sources, dest;
    std::string lib = sources.file("2024");
    const Paths expected{lib + "/June/beach/IMG_1.jpg", lib + "/May/IMG_1.jpg", lib + "/top.jpg"};
};

TEST_F(WindowFolders, DroppedFolderSelectsItsPicturesAndTheRunKeepsTheTree)
{
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(lib))});
    const test::DropAnswer answer = test::dragAndDrop(form.get(), data);
    EXPECT_TRUE(answer.entered && answer.dropped);
    ASSERT_TRUE(test::runEventsUntil([this] { return form->selection().FileList().size() == 3; }));
    ASSERT_TRUE(waitForListing());

    EXPECT_TRUE(form->selection().MultiMode());
    EXPECT_EQ(form->selection().FileList(), expected);
    EXPECT_EQ(thumbnailNames(), (Paths{"IMG_1.jpg", "IMG_1.jpg", "top.jpg"}));
    EXPECT_TRUE(form->scbThumb->isVisible());
    EXPECT_EQ(form->windowTitle(), "3 photos - Quorvant");
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->ggProgress->caption(), "");
    EXPECT_TRUE(desk.log.empty()) << desk.log.front();

    // Percent mode: each photo from its own size, into its own folder below the destination.
    desk.folder = dest.path();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(desk.log.back(), "message: Image(s) Resized!");
    const auto tree = treeOf(dest.path());
    Paths paths;
    for (const auto &[path, bytes] : tree)
        paths.push_back(path);
    EXPECT_EQ(paths, (Paths{"2024/", "2024/June/", "2024/June/beach/", "2024/June/beach/IMG_1.jpg",
                            "2024/May/", "2024/May/IMG_1.jpg", "2024/top.jpg"}));
    // The same bytes as the photo resized alone.
    test::TempDir one;
    runResize({{lib + "/May/IMG_1.jpg"},
               destinationFolderPath(one.path()),
               TargetRule::percent(100, 100)});
    EXPECT_EQ(tree.at("2024/May/IMG_1.jpg"), test::readFile(one.file("IMG_1.jpg")));
}

TEST_F(WindowFolders, FolderModeOfTheDialogByItsKey)
{
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    desk.chosen.push_back(Paths{lib});
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(desk.fileRequests.size(), 1u);
    EXPECT_TRUE(desk.fileRequests.front().folder);
    ASSERT_TRUE(waitForListing());
    EXPECT_EQ(form->selection().FileList(), expected);
    EXPECT_EQ(thumbnailNames(), (Paths{"IMG_1.jpg", "IMG_1.jpg", "top.jpg"}));

    // The next multiple choice is of files again, and replaces the folder's pictures.
    selectFiles(Paths{lib + "/top.jpg", lib + "/May/IMG_1.jpg"});
    ASSERT_EQ(desk.fileRequests.size(), 2u);
    EXPECT_FALSE(desk.fileRequests.back().folder);
    EXPECT_EQ(form->selection().FileList(), (Paths{lib + "/top.jpg", lib + "/May/IMG_1.jpg"}));
    EXPECT_TRUE(form->selection().runSubfolders().empty());
    EXPECT_EQ(form->windowTitle(), "2 photos - Quorvant");
}

// Files named beside a folder keep their place and go into the destination itself.
TEST_F(WindowFolders, FilesBesideAFolderAtStart)
{
    const std::string loose = test::writePhoto(sources, "loose.jpg", 10, 10);
    form->takeFiles({loose, lib}, {"sftp://host/a.jpg: not a local file"});
    ASSERT_TRUE(waitForListing());
    Paths withLoose{loose};
    withLoose.insert(withLoose.end(), expected.begin(), expected.end());
    EXPECT_EQ(form->selection().FileList(), withLoose);
    EXPECT_EQ(form->selection().runSubfolders(),
              (Paths{"", "2024/June/beach", "2024/May", "2024"}));
    // What was not opened is told once the listing is complete.
    EXPECT_EQ(desk.log, (Paths{"error: Not opened: sftp://host/a.jpg: not a local file."}));
}

// A folder of many photos: Cancel while it is listed stops the listing, and nothing found
// after it reaches the grid.
TEST_F(WindowFolders, CancelStopsTheListing)
{
    for (int i = 0; i < 300; ++i)
        test::writeFile(lib + "/May/" + std::to_string(1000 + i) + ".jpg",
                        test::readFile(lib + "/top.jpg"));
    form->takeFolders({lib});
    cancel();
    EXPECT_FALSE(form->isListing());
    EXPECT_TRUE(form->selection().FileList().empty());
    EXPECT_TRUE(form->Button1->isEnabled());
    EXPECT_EQ(form->ggProgress->caption(), "");
    EXPECT_EQ(form->windowTitle(), "Quorvant");
    // Whatever the stopped listing had posted finds no taker.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->selection().FileList().empty());
    EXPECT_EQ(form->selection().ThumbCount(), 0);

    // Listed to the end, every photo is there in path order.
    form->takeFolders({lib});
    ASSERT_TRUE(waitForListing());
    EXPECT_EQ(form->selection().FileList().size(), 303u);
    EXPECT_EQ(form->selection().FileList()[1], lib + "/May/1000.jpg");
    EXPECT_EQ(form->windowTitle(), "303 photos - Quorvant");
}

} // namespace
} // namespace quorvant
