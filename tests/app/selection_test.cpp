// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing pictures from the window: Select File with its preview, Cancel, and Select Multiple
// Files with the thumbnail grid, with the file dialog and the boxes answered by the test.

#include "window_fixture.h"

#include "app/controls.h"
#include "gui_support.h"
#include "pictures/picture_view.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"
#include "window_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

namespace quorvant {
namespace {

using Log = std::vector<std::string>;
using Paths = std::vector<std::string>;

const test::Bytes &smallJpeg()
{
    static const test::Bytes jpeg = test::encodeJpeg(test::patternRaster(24, 16, 3));
    return jpeg;
}

class SelectionBase : public test::WindowFixture
{
protected:
    std::string file(const std::string &name, const test::Bytes &bytes)
    {
        const std::string path = sources.file(name);
        test::writeFile(path, bytes);
        return path;
    }
    std::string photo(const std::string &name, int width, int height)
    {
        return test::writePhoto(sources, name, width, height);
    }
    // A file that claims a size in its header; its pixels are never meant to be drawn.
    std::string header(const std::string &name, int width, int height)
    {
        return file(name, test::hugeHeader(width, height));
    }
    Paths photos(int count, const std::string &prefix = "p")
    {
        Paths paths;
        for (int i = 0; i < count; ++i)
            paths.push_back(file(prefix + std::to_string(i) + ".jpg", smallJpeg()));
        return paths;
    }

    void chooseSingle(std::optional<Paths> answer)
    {
        desk.chosen.push_back(std::move(answer));
        QTest::mouseClick(form->btnSingleOpen, Qt::LeftButton);
    }
    void pixelMode() { test::chooseItem(form->rgSizeOption, 1); }

    // Lets the window draw what is in view, waits for the pictures that asks for (they are
    // decoded away from the GUI thread), then runs what their arrival posted.
    void draw() { ASSERT_TRUE(settlePictures(form.get())); }
    QSize pictureSize() const
    {
        return {form->imgSingle->picture().width(), form->imgSingle->picture().height()};
    }

    void expectCleared()
    {
        EXPECT_EQ(pictureSize(), QSize(0, 0));
        EXPECT_EQ(sizes(), "0 0 | 100 100 | 0 0");
        EXPECT_EQ(form->lblFile->text(), "");
        EXPECT_TRUE(form->scbThumb->isHidden());
        EXPECT_EQ(form->selection().ThumbCount(), 0);
    }

    std::vector<ThumbnailFrame *> framesShown() const { return test::thumbnailFrames(*form); }
    // The frame whose picture is on top at a point of the grid's content.
    ThumbnailFrame *frameOnTopAt(QPoint point) const
    {
        QWidget *top = form->scbThumb->content()->childAt(point);
        return top ? qobject_cast<ThumbnailFrame *>(top->parentWidget()) : nullptr;
    }
    static PictureView *pictureOf(const ThumbnailFrame *frame)
    {
        return frame->findChild<PictureView *>();
    }
    static void clickPicture(QWidget *picture)
    {
        QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(49, 49));
    }

    test::TempDir sources;
    test::TempDir destination;
};

class Selection : public ::testing::Test, public SelectionBase
{
};

// ---- Select File ...: the picture loader's outcomes as the window shows them

struct LoadCase
{
    const char *name;
    const char *fileName;
    enum Content { Jpeg, Bitmap, Empty, Missing, LeadingHole } content;
    // The text of the error box ("<path>" for the full path); "" when the selection completes.
    std::string error;
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

const LoadCase kLoadCases[] = {
    {"upper_case_jpg", "photo.JPG", LoadCase::Jpeg, ""},
    {"mixed_case_jpeg", "photo.Jpeg", LoadCase::Jpeg, ""},
    {"jpe", "photo.jpe", LoadCase::Jpeg, ""},
    {"bmp", "photo.bmp", LoadCase::Jpeg, "Unknown picture file extension (.bmp)"},
    {"no_extension", "photo", LoadCase::Jpeg, "Unknown picture file extension (.)"},
    {"missing", "missing.jpg", LoadCase::Missing,
     "Cannot open file \"<path>\". No such file or directory."},
    {"not_a_jpeg", "bitmap.jpg", LoadCase::Bitmap, "JPEG error #53."},
    // Gigabytes of a sparse file's zeros, then a photo: refused at the first two bytes.
    {"leading_hole", "hole.jpg", LoadCase::LeadingHole, "JPEG error #53."},
};

class SingleSelectionLoads : public ::testing::TestWithParam<LoadCase>, public SelectionBase
{
};

TEST_P(SingleSelectionLoads, CompletesOrShowsTheErrorAndTheClearedWindow)
{
    const LoadCase &c = GetParam();
    const std::string path = sources.file(c.fileName);
    if (c.content == LoadCase::Jpeg)
        test::writeFile(path, smallJpeg());
    else if (c.content == LoadCase::Bitmap)
        test::writeFile(path, test::bitmapBytes());
    else if (c.content == LoadCase::LeadingHole)
        test::writeSparseFile(path, {}, test::kLargeHole, smallJpeg());

    selectFile(path);

    EXPECT_EQ(form->selection().CurrentFile(), path); // set before the picture is loaded
    EXPECT_FALSE(form->selection().MultiMode());
    EXPECT_TRUE(form->imgSingle->isVisible());
    EXPECT_TRUE(form->scbThumb->isHidden());
    if (c.error.empty()) {
        EXPECT_EQ(desk.log, Log{"open: single|"});
        EXPECT_EQ(pictureSize(), QSize(24, 16));
        EXPECT_EQ(sizes(), "24 16 | 100 100 | 24 16");
        EXPECT_EQ(form->lblFile->text(), c.fileName);
        draw();
        EXPECT_EQ(desk.log, Log{"open: single|"});
        return;
    }
    std::string error = c.error;
    if (const auto at = error.find("<path>"); at != std::string::npos)
        error.replace(at, 6, path);
    EXPECT_EQ(desk.log, (Log{"open: single|", "error: " + error}));
    expectCleared();
}

INSTANTIATE_TEST_SUITE_P(Files, SingleSelectionLoads, ::testing::ValuesIn(kLoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Selection, ALongFileNameIsShortenedInTheMiddleWithTheWholePathAsItsTooltip)
{
    const std::string name = "2024-08-17 " + std::string(150, 'x') + " holiday at the lake.jpg";
    const std::string path = file(name, smallJpeg());
    selectFile(path);
    const QString shown = form->lblFile->text();
    EXPECT_TRUE(shown.startsWith("2024-08-17 xx")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("x holiday at the lake.jpg")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))); // the ellipsis in the middle
    // It ends within the window as laid out, over the size panel's right edge at the most.
    EXPECT_LE(form->lblFile->geometry().right(), form->pnlControl->geometry().right());
    EXPECT_EQ(form->lblFile->toolTip().toStdString(), path);
    EXPECT_EQ(form->lblFile->accessibleName().toStdString(), name);

    // A short name is shown whole; the tooltip still tells where it is.
    const std::string shortPath = file("short.jpg", smallJpeg());
    selectFile(shortPath);
    EXPECT_EQ(form->lblFile->text(), "short.jpg");
    EXPECT_EQ(form->lblFile->toolTip().toStdString(), shortPath);

    cancel();
    EXPECT_EQ(form->lblFile->text(), "");
    EXPECT_EQ(form->lblFile->toolTip(), "");
    EXPECT_EQ(form->lblFile->accessibleName(), "");
}

TEST_F(Selection, AnEmptyFileIsChosenAtZeroByZeroAndFailsOnceWhenDrawn)
{
    const std::string path = file("empty.jpg", {});
    cancel();
    const QImage cleared = form->pnlImg->grab().toImage();

    selectFile(path);
    EXPECT_EQ(desk.log, Log{"open: single|"});
    EXPECT_EQ(sizes(), "0 0 | 100 100 | 0 0");
    EXPECT_EQ(form->lblFile->text(), "empty.jpg");
    EXPECT_EQ(form->selection().CurrentFile(), path);

    draw();
    draw();
    EXPECT_EQ(desk.log, (Log{"open: single|", "error: JPEG error #42."}));
    // Nothing is drawn: the image area shows what it shows without a picture.
    EXPECT_EQ(form->pnlImg->grab().toImage(), cleared);
}

TEST_F(Selection, AFailedFirstDrawingLeavesThePercentRuleAPictureOfNoSize)
{
    // The header promises more than can be decoded: the decode fails before its first row.
    selectFile(header("huge.jpg", 65500, 65500));
    const std::string tooLarge = "message: Image size too large to process";
    EXPECT_EQ(desk.log, (Log{"open: single|", tooLarge, tooLarge}));
    EXPECT_EQ(sizes(), "65500 65500 | 100 100 | 0 0");
    EXPECT_EQ(pictureSize(), QSize(65500, 65500));

    draw();
    draw();
    EXPECT_EQ(desk.log,
              (Log{"open: single|", tooLarge, tooLarge, "error: Out of system resources."}));
    EXPECT_EQ(pictureSize(), QSize(0, 0));
    // The selection stands with the header's values.
    EXPECT_EQ(sizes(), "65500 65500 | 100 100 | 0 0");
    EXPECT_EQ(form->lblFile->text(), "huge.jpg");

    // 50 % of nothing: no message any more.
    form->seNewWidthPer->setText("50");
    EXPECT_EQ(desk.log.size(), 4u);
    EXPECT_EQ(sizes(), "65500 65500 | 50 50 | 0 0");
}

TEST_F(Selection, TheDialogIsSetBeforeEachUseAndProposesTheLastChoice)
{
    const std::string a = photo("a.jpg", 8, 6);
    const Paths bc = {photo("b.jpg", 8, 6), photo("c.jpg", 8, 6)};
    selectFile(a);
    selectFiles(bc);
    chooseSingle(std::nullopt);
    selectFiles(std::nullopt);
    EXPECT_EQ(desk.log, (Log{"open: single|", "open: multiple|" + a, "open: single|" + bc[0],
                             "open: multiple|" + bc[0]}));
    for (const FileOpenRequest &request : desk.fileRequests) {
        EXPECT_EQ(request.filters, FileOpenDialog::filters());
    }
}

TEST_F(Selection, CancellingTheDialogOfASecondSingleSelectionKeepsOnlyTheCurrentFile)
{
    const std::string first = photo("first.jpg", 40, 30);
    selectFile(first);
    chooseSingle(std::nullopt);
    expectCleared();
    EXPECT_TRUE(form->imgSingle->isVisible());
    EXPECT_EQ(form->selection().CurrentFile(), first);
    EXPECT_FALSE(form->selection().MultiMode());
}

// ---- Selection writes into the size inputs; the dimension rules answer

TEST_F(Selection, WritesIntoTheSizeInputsInEachModeAndTheRulesAnswer)
{
    enum Mode { Percent, PixelLocked, PixelFree };
    const struct
    {
        const char *name;
        Mode mode;
        int width, height;
        const char *sizes;
        std::size_t messages;
    } cases[] = {
        {"percent", Percent, 640, 480, "640 480 | 100 100 | 640 480", 0},
        {"pixel_locked", PixelLocked, 640, 480, "640 480 | 100 100 | 640 480", 0},
        {"pixel_free", PixelFree, 640, 480, "640 480 | 100 100 | 640 480", 0},
        // Too wide: the width goes back to "0"; the height is written after it.
        {"percent_too_wide", Percent, 6000, 4000, "6000 4000 | 100 100 | 0 4000", 1},
        {"pixel_free_too_wide", PixelFree, 6000, 4000, "6000 4000 | 100 100 | 0 4000", 1},
        // With the lock the height follows the width of "0".
        {"pixel_locked_too_wide", PixelLocked, 6000, 4000, "6000 4000 | 100 100 | 0 0", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        if (c.mode != Percent)
            pixelMode();
        if (c.mode == PixelFree)
            QTest::mouseClick(form->btnAspectPix, Qt::LeftButton);
        selectFile(header(std::string(c.name) + ".jpg", c.width, c.height));
        EXPECT_EQ(sizes(), c.sizes);
        EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(),
                             "message: Image size too large to process"),
                  static_cast<long>(c.messages));
        EXPECT_EQ(desk.log.size(), 1 + c.messages);
    }
}

// ---- Cancel

TEST_F(Selection, CancelEndsInTheClearedStateFromEveryModeAndASecondRunsNothing)
{
    enum Setup { Nothing, Single, SinglePixelLocked, Multiple, SingleThenMultiple };
    for (Setup setup : {Nothing, Single, SinglePixelLocked, Multiple, SingleThenMultiple}) {
        SCOPED_TRACE(int(setup));
        freshWindow();
        if (setup == SinglePixelLocked)
            pixelMode();
        if (setup == Single || setup == SinglePixelLocked || setup == SingleThenMultiple)
            selectFile(photo("single.jpg", 64, 48));
        if (setup == Multiple || setup == SingleThenMultiple)
            selectFiles(photos(3));
        const bool multiMode = form->selection().MultiMode();
        const Paths fileList = form->selection().FileList();
        const std::string currentFile = form->selection().CurrentFile();
        const bool previewHidden = form->imgSingle->isHidden();
        const bool pixel = form->rgSizeOption->itemIndex() == 1;
        desk.log.clear();

        cancel();
        expectCleared();
        EXPECT_TRUE(framesShown().empty());
        EXPECT_TRUE(desk.log.empty());
        // What Cancel leaves as it was.
        EXPECT_EQ(form->selection().MultiMode(), multiMode);
        EXPECT_EQ(form->selection().FileList(), fileList);
        EXPECT_EQ(form->selection().CurrentFile(), currentFile);
        EXPECT_EQ(form->imgSingle->isHidden(), previewHidden);
        EXPECT_EQ(form->rgSizeOption->itemIndex() == 1, pixel);
        EXPECT_TRUE(form->btnAspectMain->isChecked());

        // Again: no text changes, so no handler runs and no box comes.
        std::vector<std::unique_ptr<QSignalSpy>> changes;
        for (QLineEdit *input : {static_cast<QLineEdit *>(form->seNewWidthPer),
                                 static_cast<QLineEdit *>(form->seNewHeightPer), form->edtNewWidth,
                                 form->edtNewHeight})
            changes.push_back(std::make_unique<QSignalSpy>(input, &QLineEdit::textChanged));
        cancel();
        for (const auto &spy : changes)
            EXPECT_EQ(spy->count(), 0);
        EXPECT_TRUE(desk.log.empty());
        expectCleared();
    }
}

// ---- Select Multiple Files ...: the grid

TEST_F(Selection, FiveFilesStandInRowsOfFourAndTakeNothingFromTheSizeInputs)
{
    const Paths paths = photos(5);
    selectFiles(paths);
    EXPECT_EQ(desk.log, Log{"open: multiple|"});
    EXPECT_TRUE(form->selection().MultiMode());
    EXPECT_EQ(form->selection().FileList(), paths);
    EXPECT_EQ(form->selection().ThumbCount(), 5);
    EXPECT_TRUE(form->scbThumb->isVisible());
    EXPECT_TRUE(form->imgSingle->isHidden());
    EXPECT_EQ(sizes(), "0 0 | 100 100 | 0 0");
    const std::vector<ThumbnailFrame *> frames = framesShown();
    ASSERT_EQ(frames.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ThumbnailFrame *frame = frames[i];
        PictureView *picture = pictureOf(frame);
        EXPECT_EQ(frame->geometry(), QRect(105 * (i % 4), 105 * (i / 4), 100, 100));
        EXPECT_EQ(picture->parentWidget(), frame);
        EXPECT_EQ(picture->geometry(), QRect(1, 1, 98, 98));
        EXPECT_EQ(picture->tag(), i);
        EXPECT_EQ(picture->picture().width(), 24);
        EXPECT_EQ(frame->color(), frame->buttonFace());
    }
}

TEST_F(Selection, SixteenFitASeventeenthBringsTheVerticalBarReachingTo520)
{
    EXPECT_EQ(form->scbThumb->viewport()->size(), QSize(465, 433));
    selectFiles(photos(16));
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->scbThumb->verticalScrollBar()->isVisible());
    EXPECT_FALSE(form->scbThumb->horizontalScrollBar()->isVisible());

    cancel();
    selectFiles(photos(17));
    QCoreApplication::processEvents();
    EXPECT_EQ(framesShown()[16]->geometry(), QRect(0, 420, 100, 100));
    const QScrollBar *bar = form->scbThumb->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum() + bar->pageStep(), 520);
    EXPECT_EQ(bar->singleStep(), 8);
    EXPECT_FALSE(form->scbThumb->horizontalScrollBar()->isVisible());
}

TEST_F(Selection, OneFileChosenForTheGridStandsAtTheTopLeft)
{
    const Paths one = photos(1);
    selectFiles(one);
    EXPECT_EQ(form->selection().FileList(), one);
    ASSERT_EQ(framesShown().size(), 1u);
    EXPECT_EQ(framesShown()[0]->geometry(), QRect(0, 0, 100, 100));
    EXPECT_EQ(pictureSize(), QSize(0, 0)); // the preview is not used
}

TEST_F(Selection, EntriesThatAreNoFilesGetNoThumbnailButStayInTheList)
{
    Paths paths = photos(5);
    paths[1] = sources.file("not there.jpg");
    std::filesystem::create_directory(sources.file("folder.jpg"));
    paths.push_back(sources.file("folder.jpg")); // a folder does not count as a file
    selectFiles(paths);

    EXPECT_EQ(desk.log, Log{"open: multiple|"}); // skipped, not loaded: no error
    EXPECT_EQ(form->selection().FileList(), paths);
    EXPECT_EQ(form->selection().ThumbCount(), 6);
    // Entries 1 and 5 get none; the row of the missing entry ends one short.
    const std::vector<ThumbnailFrame *> frames = framesShown();
    ASSERT_EQ(frames.size(), 4u);
    const std::pair<int, QPoint> tagsAndPlaces[] = {
        {0, {0, 0}}, {2, {105, 0}}, {3, {210, 0}}, {4, {0, 105}}};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(pictureOf(frames[i])->tag(), tagsAndPlaces[i].first);
        EXPECT_EQ(frames[i]->pos(), tagsAndPlaces[i].second);
    }
}

// Every widget the scroll box's content holds: the frames, and anything left over.
int contentChildren(const TMainForm &form)
{
    return static_cast<int>(
        form.scbThumb->content()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size());
}

TEST_F(Selection, ANewMultipleSelectionReplacesTheEarlierThumbnails)
{
    const Paths twelve = photos(12, "twelve");
    const Paths two = photos(2, "two");
    Paths gap = photos(4, "gap");
    gap[1] = sources.file("gone.jpg");
    const struct
    {
        const char *name;
        Paths earlier;
        bool scrolled; // the earlier grid scrolled to its end
        Paths chosen;
        std::vector<std::pair<int, QPoint>> tagsAndPlaces;
    } cases[] = {
        {"twelve then two", twelve, false, two, {{0, {0, 0}}, {1, {105, 0}}}},
        {"twelve then two, scrolled",
         photos(40, "forty"),
         true,
         two,
         {{0, {0, 0}}, {1, {105, 0}}}},
        // The missing entry's slot stays empty: no earlier thumbnail shows through it.
        {"six then four with a gap",
         photos(6, "six"),
         false,
         gap,
         {{0, {0, 0}}, {2, {105, 0}}, {3, {210, 0}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        selectFiles(c.earlier);
        QScrollBar *bar = form->scbThumb->verticalScrollBar();
        if (c.scrolled) {
            QCoreApplication::processEvents();
            bar->setValue(bar->maximum());
            ASSERT_GT(bar->value(), 0);
        }
        selectFiles(c.chosen);
        QCoreApplication::processEvents();

        EXPECT_EQ(form->selection().runSources(), c.chosen);
        EXPECT_EQ(form->selection().ThumbCount(), static_cast<int>(c.chosen.size()));
        const std::vector<ThumbnailFrame *> frames = framesShown();
        ASSERT_EQ(frames.size(), c.tagsAndPlaces.size());
        EXPECT_EQ(contentChildren(*form), static_cast<int>(frames.size()));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(pictureOf(frames[i])->tag(), c.tagsAndPlaces[i].first);
            EXPECT_EQ(frames[i]->pos(), c.tagsAndPlaces[i].second);
            EXPECT_EQ(frameOnTopAt(frames[i]->pos() + QPoint(50, 50)), frames[i]);
        }
        // The box is back at the top, with nothing below the new grid to scroll to.
        EXPECT_EQ(bar->value(), 0);
        EXPECT_FALSE(bar->isVisible());

        // Each picture's click toggles its own frame, and no other.
        for (ThumbnailFrame *frame : frames) {
            clickPicture(pictureOf(frame));
            for (ThumbnailFrame *other : frames)
                EXPECT_EQ(other->color() == ThumbnailFrame::teal(), other == frame);
            clickPicture(pictureOf(frame));
        }
        // Cancel releases the whole grid.
        cancel();
        EXPECT_EQ(contentChildren(*form), 0);
    }
}

// Many selections hold no more than the last: the frames of each earlier one are gone as soon
// as the next is chosen, whatever their sizes and however far their decoding had come.
TEST_F(Selection, FortySelectionsLeaveExactlyTheLastOnesFrames)
{
    const Paths pool = photos(23, "pool");
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        // 23 down to 2 and up again, each starting elsewhere in the pool.
        const int count = 2 + std::abs(21 - round % 43);
        Paths chosen;
        for (int i = 0; i < count; ++i)
            chosen.push_back(pool[(round + i) % pool.size()]);
        selectFiles(chosen);
        if (round % 3 == 0)
            form->repaint(); // some grids have their decodes under way when the next comes
        if (round % 5 == 0)
            draw(); // and some are decoded in full
        ASSERT_EQ(contentChildren(*form), count);
        ASSERT_EQ(framesShown().size(), static_cast<std::size_t>(count));
        EXPECT_EQ(form->selection().FileList(), chosen);
    }
    draw();
    for (const PictureView *view : test::thumbnailViews(*form))
        EXPECT_TRUE(view->picture().hasPixels(view->width(), view->height()));
    EXPECT_EQ(desk.log.size(), 40u); // the dialogs, and no box
}

TEST_F(Selection, AClickTogglesTheHighlightWhichShowsBesideThePictureOnly)
{
    selectFiles(Paths{photo("landscape.jpg", 40, 30)});
    ThumbnailFrame *frame = framesShown().at(0);
    const QColor face = frame->buttonFace();
    draw();

    clickPicture(pictureOf(frame));
    EXPECT_EQ(frame->color(), ThumbnailFrame::teal());
    // Drawn 98 x 73 at top 12 of the inside: teal above and below it, the picture between.
    const QImage shot = frame->grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 6), ThumbnailFrame::teal());
    EXPECT_EQ(shot.pixelColor(50, 93), ThumbnailFrame::teal());
    EXPECT_NE(shot.pixelColor(50, 50), ThumbnailFrame::teal());

    clickPicture(pictureOf(frame));
    EXPECT_EQ(frame->color(), face);
    // The bevel is the frame's own: a click there does nothing.
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(0, 50));
    EXPECT_EQ(frame->color(), face);
}

TEST_F(Selection, ALoaderErrorEndsTheBuildingAndLeavesTheBoxAsItWas)
{
    const struct
    {
        const char *name;
        std::string error;
    } cases[] = {
        {"bitmap.jpg", "JPEG error #53."},
        // Only a typed name can bring a picture of another kind.
        {"typed.tiff", "Unknown picture file extension (.tiff)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        selectFile(photo("single.jpg", 8, 6)); // single mode: the box is hidden
        Paths paths = photos(4);
        paths[2] = file(c.name, test::bitmapBytes());
        desk.log.clear();

        selectFiles(paths);
        EXPECT_EQ(desk.log,
                  (Log{"open: multiple|" + sources.file("single.jpg"), "error: " + c.error}));
        EXPECT_TRUE(form->selection().MultiMode());
        EXPECT_EQ(form->selection().FileList(), paths);
        EXPECT_TRUE(form->scbThumb->isHidden());
        EXPECT_EQ(form->selection().ThumbCount(), 4);
        // Later entries get none; the failing entry's frame stays with an empty picture that
        // ignores clicks.
        const std::vector<ThumbnailFrame *> frames = framesShown();
        ASSERT_EQ(frames.size(), 3u);
        EXPECT_EQ(pictureOf(frames[1])->picture().width(), 24);
        EXPECT_EQ(pictureOf(frames[2])->picture().width(), 0);
        clickPicture(pictureOf(frames[2]));
        EXPECT_EQ(frames[2]->color(), frames[2]->buttonFace());
    }
}

TEST_F(Selection, ACancelledMultipleDialogEmptiesTheListButKeepsTheThumbnails)
{
    selectFiles(photos(3));
    selectFiles(std::nullopt);
    EXPECT_TRUE(form->selection().MultiMode());
    EXPECT_TRUE(form->selection().FileList().empty());
    EXPECT_TRUE(form->scbThumb->isVisible());
    EXPECT_EQ(form->selection().ThumbCount(), 3);
    EXPECT_EQ(framesShown().size(), 3u);
}

TEST_F(Selection, ThumbnailsDecodeWhenTheyFirstComeIntoView)
{
    // Six rows; the last entry is an empty file, which only its decode finds wrong.
    Paths paths = photos(24);
    paths[23] = file("empty.jpg", {});
    selectFiles(paths);
    QCoreApplication::processEvents();
    draw();
    EXPECT_EQ(desk.log, Log{"open: multiple|"});

    QScrollBar *bar = form->scbThumb->verticalScrollBar();
    bar->setValue(bar->maximum());
    draw();
    draw();
    EXPECT_EQ(desk.log, (Log{"open: multiple|", "error: JPEG error #42."}));
}

TEST_F(Selection, ThumbnailsFailingWhileAnErrorBoxIsUpWaitTheirTurn)
{
    Paths paths = photos(24);
    paths[1] = file("empty1.jpg", {});
    paths[23] = file("empty23.jpg", {}); // out of view at first
    selectFiles(paths);
    QCoreApplication::processEvents();
    int open = 0;
    int mostOpen = 0;
    desk.onError = [&] {
        mostOpen = std::max(mostOpen, ++open);
        // While the box is up, the last row comes into view and is drawn.
        QScrollBar *bar = form->scbThumb->verticalScrollBar();
        bar->setValue(bar->maximum());
        draw(); // as the box's own event loop would
        --open;
    };
    draw();
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(desk.log,
              (Log{"open: multiple|", "error: JPEG error #42.", "error: JPEG error #42."}));
}

TEST_F(Selection, AMultipleSelectionAfterASingleOneKeepsThePreviewsSizes)
{
    const std::string single = photo("single.jpg", 640, 480);
    selectFile(single);
    selectFiles(photos(3));

    EXPECT_TRUE(form->imgSingle->isHidden());
    EXPECT_EQ(pictureSize(), QSize(640, 480));
    EXPECT_EQ(sizes(), "640 480 | 100 100 | 640 480");
    EXPECT_EQ(form->lblFile->text(), "single.jpg");
    EXPECT_EQ(form->selection().CurrentFile(), single);
    // A percentage still works from the hidden preview.
    form->seNewWidthPer->setText("50");
    EXPECT_EQ(sizes(), "640 480 | 50 50 | 320 240");
}

// ---- Resize after a selection

TEST_F(Selection, ResizeAfterASingleSelectionWritesThatFile)
{
    selectFile(photo("photo.jpg", 40, 30));
    form->seNewWidthPer->setText("50");
    desk.folder = destination.path();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(desk.log.back(), "message: Image(s) Resized!");
    EXPECT_EQ(destination.entries(), Paths{"photo.jpg"});
    EXPECT_EQ(test::sizeOf(destination.file("photo.jpg")), (test::PictureSize{20, 15}));
}

TEST_F(Selection, ResizeInPixelModeGivesEveryFileOfAMultipleSelectionThePixelSizeShown)
{
    selectFile(photo("single.jpg", 40, 30));
    pixelMode();
    form->edtNewWidth->setText("20"); // the lock sets the height: 15
    Paths paths = {photo("a.jpg", 64, 48), photo("b.jpg", 30, 40), photo("c.jpg", 10, 10)};
    selectFiles(paths);
    desk.folder = destination.path();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(desk.log.back(), "message: Image(s) Resized!");
    EXPECT_EQ(destination.entries(), (Paths{"a.jpg", "b.jpg", "c.jpg"}));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        EXPECT_EQ(test::sizeOf(destination.file(name)), (test::PictureSize{20, 15})) << name;
}

TEST_F(Selection, FilesTakenWithoutTheDialogAreChosenAsTheDialogWouldChooseThem)
{
    const std::string single = photo("single.jpg", 40, 30);
    form->takeSingleFile(single);
    EXPECT_EQ(sizes(), "40 30 | 100 100 | 40 30");
    EXPECT_EQ(form->lblFile->text(), "single.jpg");
    EXPECT_FALSE(form->selection().MultiMode());

    const Paths several = photos(3);
    form->takeMultipleFiles(several);
    EXPECT_TRUE(form->selection().MultiMode());
    EXPECT_EQ(form->selection().FileList(), several);
    EXPECT_EQ(framesShown().size(), 3u);
    EXPECT_TRUE(form->scbThumb->isVisible());
    EXPECT_TRUE(form->imgSingle->isHidden());

    // An error goes to the error box like the dialog's choice.
    form->takeSingleFile(sources.file("gone.jpg"));
    ASSERT_EQ(desk.log.size(), 1u);
    EXPECT_EQ(desk.log[0].rfind("error: Cannot open file", 0), 0u);
    expectCleared();
}

} // namespace
} // namespace quorvant
