// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures come from the decoding threads: thumbnails stand where they always
// stood and show their pixels once these arrive; Cancel, a new selection or a closed window
// while decodes are pending never draws a stale picture; decode errors come one box at a time
// in grid order; a cut photo still shows what it holds.

#include "window_fixture.h"

#include "app/controls.h"
#include "codec_fault.h"
#include "gui_support.h"
#include "hostile_heif.h"
#include "pictures/picture_view.h"
#include "resize/memory_budget.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "sizing/widgets/size_panel.h"
#include "test_support.h"
#include "window_support.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace quorvant {
namespace {

using Log = std::vector<std::string>;
using Paths = std::vector<std::string>;

class PictureDecoding : public ::testing::Test, public test::WindowFixture
{
protected:
    std::string file(const std::string &name, const test::Bytes &bytes)
    {
        const std::string path = sources.file(name);
        test::writeFile(path, bytes);
        return path;
    }
    std::string photo(const std::string &name, int width, int height,
                      const test::JpegOptions &options = {})
    {
        return test::writePhoto(sources, name, width, height, options);
    }

    // Draws, waits for every picture asked for, and runs what their arrival posted.
    void settle() { ASSERT_TRUE(settlePictures(form.get())); }

    // The thumbnail frames of the grid and their views, in the order they were made.
    std::vector<ThumbnailFrame *> frames() const { return test::thumbnailFrames(*form); }
    std::vector<PictureView *> views() const { return test::thumbnailViews(*form); }

    // What a thumbnail frame shows inside its bevel, in the frame's pixels.
    static QImage inside(ThumbnailFrame *frame)
    {
        return frame->grab(QRect(1, 1, 98, 98)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The rectangle of the inside that is not the frame's colour.
    static QRect pictureIn(const QImage &inside, const QColor &colour)
    {
        QRect found;
        for (int y = 0; y < inside.height(); ++y) {
            for (int x = 0; x < inside.width(); ++x) {
                if (inside.pixelColor(x, y) != colour)
                    found |= QRect(x, y, 1, 1);
            }
        }
        return found;
    }

    test::TempDir sources;
};

TEST_F(PictureDecoding, ThumbnailsStandAndFitAsBeforeAndShowTheirPixelsWhenTheyArrive)
{
    const Paths paths = {photo("landscape.jpg", 1600, 1200), photo("portrait.jpg", 1200, 1600),
                         photo("square.jpg", 900, 900),
                         photo("progressive.jpg", 1600, 1200, {.progressive = true}),
                         photo("small.jpg", 40, 30)};
    const QRect fitted[] = {
        {0, 12, 98, 73}, {12, 0, 73, 98}, {0, 0, 98, 98}, {0, 12, 98, 73}, {0, 12, 98, 73}};
    selectFiles(paths);

    // Before any pixel has come: the empty frames at their places.
    for (int i = 0; i < 5; ++i) {
        ThumbnailFrame *frame = frames().at(std::size_t(i));
        EXPECT_EQ(frame->geometry(), QRect(105 * (i % 4), 105 * (i / 4), 100, 100)) << i;
        EXPECT_EQ(pictureIn(inside(frame), frame->buttonFace()), QRect()) << i;
    }
    settle();
    for (int i = 0; i < 5; ++i) {
        ThumbnailFrame *frame = frames().at(std::size_t(i));
        EXPECT_EQ(pictureIn(inside(frame), frame->buttonFace()), fitted[i]) << paths[i];
    }
    EXPECT_EQ(desk.log, Log{"open: multiple|"});
}

TEST_F(PictureDecoding, ThePreviewShowsItsPictureWhenItArrives)
{
    const std::string path = photo("photo.jpg", 1600, 1200, {.progressive = true});
    cancel();
    const QImage cleared = form->pnlImg->grab().toImage();
    selectFile(path);
    EXPECT_EQ(form->lblOrigWidthDim->text(), "1600"); // from the header, at once
    EXPECT_EQ(form->pnlImg->grab().toImage(), cleared);
    settle();
    const QImage shown = form->pnlImg->grab().toImage();
    EXPECT_NE(shown, cleared);
    // 0, 43, 473, 354 within the panel: the bands above and below are the panel's own.
    EXPECT_EQ(shown.pixelColor(236, 20), cleared.pixelColor(236, 20));
    EXPECT_NE(shown.pixelColor(236, 220), cleared.pixelColor(236, 220));
    EXPECT_EQ(form->imgSingle->picture().width(), 1600);
}

// Each round chooses pictures in a fresh window and at once changes its mind, at random, while
// the decodes of the first choice are pending: another single file, Cancel, another grid, or a
// closed window. In the end the window shows the last choice only, with its sizes; nothing of
// an earlier choice arrives late, and no error of a dropped decode is told.
TEST_F(PictureDecoding, CancelOrANewSelectionWhileDecodesArePendingDrawsNothingStale)
{
    const std::string large = photo("large.jpg", 1200, 900, {.progressive = true});
    const std::string small = photo("small.jpg", 30, 40);
    Paths grid(12, large);
    grid[5] = file("empty.jpg", {}); // fails when decoded: must not be told once dropped
    const Paths others = {small, small, small};
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        freshWindow();
        const bool gridFirst = random() % 2;
        if (gridFirst)
            selectFiles(grid);
        else
            selectFile(large);
        form->repaint(); // the drawing asks for the pixels
        // The empty file is never told: its decode is dropped whatever comes next.
        switch (random() % 4) {
        case 0:
            selectFile(small);
            settle();
            EXPECT_EQ(form->imgSingle->picture().width(), 30);
            EXPECT_EQ(form->edtNewWidth->text(), "30");
            break;
        case 1:
            cancel();
            settle();
            EXPECT_EQ(form->imgSingle->picture().width(), 0);
            EXPECT_EQ(form->lblOrigWidthDim->text(), "0");
            break;
        case 2:
            selectFiles(others);
            settle();
            // The earlier grid has gone with its decodes.
            ASSERT_EQ(views().size(), others.size());
            for (const PictureView *view : views())
                EXPECT_EQ(view->picture().width(), 30);
            break;
        case 3:
            form.reset(); // closed with the decodes under way
            QCoreApplication::processEvents();
            break;
        }
        EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), "error: JPEG error #42."), 0);
    }
}

// The decodes of a grid that a new selection replaces are under way, held in the codec; when
// they go on, they fail. Their frames are gone by then, and nothing of them arrives: no pixels,
// no error, while the new grid comes in whole.
TEST_F(PictureDecoding, ANewSelectionDropsTheDecodesOfTheGridItReplaces)
{
    const std::string large = photo("large.jpg", 1200, 900);
    const Paths earlier(12, large);
    const Paths chosen = {photo("a.jpg", 30, 40), photo("b.jpg", 40, 30)};
    std::vector<QPointer<PictureView>> earlierViews;
    {
        test::ScanlineGate gate(1200);
        const test::ScanlineFault fault(0, 1, 1200); // any code: it must never be told
        selectFiles(earlier);
        form->repaint();
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() > 0; }, 20000));
        for (PictureView *view : views())
            earlierViews.emplace_back(view);

        selectFiles(chosen);
        for (const QPointer<PictureView> &view : earlierViews)
            EXPECT_TRUE(view.isNull());
        gate.release();
        settle();
        // Settling waits for the new grid only: wait for the held decodes too.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == 0; }, 20000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fault.failedAtRow() >= 0; }, 20000));
        QCoreApplication::processEvents();
        settle();
    }
    EXPECT_EQ(desk.log, (Log{"open: multiple|", "open: multiple|" + large}));
    ASSERT_EQ(views().size(), chosen.size());
    for (const PictureView *view : views()) {
        EXPECT_TRUE(view->picture().hasPixels(view->width(), view->height()));
        EXPECT_EQ(view->picture().path(), chosen[static_cast<std::size_t>(view->tag())]);
    }
}

// A new selection or Cancel stops the decode under way while libheif decodes a HEIF: between two
// tiles of a grid, or after the one call that decodes a coded picture. Nothing crashes (a stop
// used to fail a read, on which libheif asserts and aborts the process), and the new choice is
// shown once it is decoded.
TEST_F(PictureDecoding, AStopWhileLibheifDecodesLeavesTheWindowToTheNextChoice)
{
    const std::string small = photo("small.jpg", 30, 40);
    const std::pair<const char *, const test::Bytes *> files[] = {
        {"grid.heic", &test::slowHeifGrid()}, {"coded.heic", &test::slowHeifCoded()}};
    for (const auto &[name, bytes] : files) {
        const std::string heic = file(name, *bytes);
        for (const bool cancelled : {false, true}) {
            SCOPED_TRACE(std::string(name) + (cancelled ? ", cancelled" : ", new selection"));
            freshWindow();
            selectFile(heic);
            form->repaint();
            // Its decode has taken its memory: libheif is at work.
            ASSERT_TRUE(
                QTest::qWaitFor([] { return MemoryBudget::process().inUse() > 0; }, 20000));
            if (cancelled) {
                cancel();
                settle();
                EXPECT_EQ(form->imgSingle->picture().width(), 0);
            } else {
                selectFile(small);
                settle();
                EXPECT_EQ(form->imgSingle->picture().width(), 30);
                EXPECT_TRUE(form->imgSingle->picture().hasPixels(form->imgSingle->width(),
                                                                 form->imgSingle->height()));
            }
            // The stopped decode ends and gives its memory back.
            ASSERT_TRUE(
                QTest::qWaitFor([] { return MemoryBudget::process().inUse() == 0; }, 20000));
            EXPECT_EQ(form->imgSingle->picture().width(), cancelled ? 0 : 30);
        }
    }
}

TEST_F(PictureDecoding, DecodeErrorsComeOneBoxAtATimeInGridOrder)
{
    Paths paths;
    for (int i = 0; i < 16; ++i)
        paths.push_back(photo("p" + std::to_string(i) + ".jpg", 64, 48));
    paths[0] = photo("slow.jpg", 1000, 700);
    paths[3] = file("empty3.jpg", {});
    paths[9] = file("huge9.jpg", test::hugeHeader(65500, 65500));
    paths[14] = file("empty14.jpg", {});
    int open = 0;
    int mostOpen = 0;
    desk.onError = [&] {
        mostOpen = std::max(mostOpen, ++open);
        settle(); // the box's own event loop goes on meanwhile
        --open;
    };
    {
        // The first thumbnail is held in its decode while all the others come in.
        test::ScanlineGate gate(1000);
        selectFiles(paths);
        form->repaint();
        const auto othersIn = [&] {
            const std::vector<PictureView *> all = views();
            return std::none_of(all.begin() + 1, all.end(),
                                [](const PictureView *view) { return view->waitsForPixels(); });
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() == 1 && othersIn(); }, 20000));
        QCoreApplication::processEvents();
        // Three have failed, but the first was drawn before them and is still decoding.
        EXPECT_EQ(desk.log, Log{"open: multiple|"});
    }
    settle();
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(desk.log, (Log{"open: multiple|", "error: JPEG error #42.",
                             "error: Out of system resources.", "error: JPEG error #42."}));
}

TEST_F(PictureDecoding, ACutPhotoStillShowsWhatWasDecoded)
{
    const struct
    {
        const char *name;
        test::JpegOptions options;
    } kinds[] = {{"baseline.jpg", {}}, {"progressive.jpg", {.progressive = true}}};
    Paths paths;
    for (const auto &kind : kinds) {
        test::Bytes jpeg = test::encodeJpeg(test::patternRaster(1600, 1200, 3), kind.options);
        jpeg.resize(jpeg.size() * 2 / 3);
        paths.push_back(file(kind.name, jpeg));
    }
    selectFiles(paths);
    settle();
    EXPECT_EQ(desk.log, Log{"open: multiple|"});
    for (std::size_t i = 0; i < paths.size(); ++i) {
        ThumbnailFrame *frame = frames().at(i);
        EXPECT_EQ(pictureIn(inside(frame), frame->buttonFace()), QRect(0, 12, 98, 73)) << paths[i];
    }
}

} // namespace
} // namespace quorvant
