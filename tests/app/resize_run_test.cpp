// SPDX-License-Identifier: GPL-3.0-or-later
// Resize from the window: the folder picker, the busy cursor, the gauge and the end message,
// the run on its worker with Stop and closing during it, and Percent mode in a multiple run,
// with the picker, the boxes and the cursor answered by the test.

#include "window_fixture.h"

#include "app/controls.h"
#include "app/gauge.h"
#include "codec_fault.h"
#include "format_fixtures.h"
#include "gui_support.h"
#include "resize/batch.h"
#include "selection/thumbnail_frame.h"
#include "sizing/widgets/mode_panel.h"
#include "sizing/widgets/radio_group.h"
#include "sizing/widgets/spin_edit.h"
#include "test_support.h"
#include "window_support.h"

#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

namespace quorvant {
namespace {

using Log = std::vector<std::string>;
using Paths = std::vector<std::string>;
const std::string kBrowse = "browse: Select Destination Folder";
const std::string kDone = "message: Image(s) Resized!";

// The percentages the gauge painted, in order, each once.
class GaugePaints : public QObject
{
public:
    explicit GaugePaints(Gauge *gauge) : gauge_(gauge) { gauge->installEventFilter(this); }

    std::vector<int> shown() const
    {
        std::vector<int> percents = shown_;
        percents.erase(std::unique(percents.begin(), percents.end()), percents.end());
        return percents;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            shown_.push_back(gauge_->percentDone());
        return false;
    }

private:
    Gauge *gauge_;
    std::vector<int> shown_;
};

class ResizeRun : public ::testing::Test, public test::WindowFixture
{
protected:
    // A small photo in the source folder.
    std::string photo(const std::string &name, int width = 16, int height = 12)
    {
        return test::writePhoto(sources, name, width, height);
    }

    // Chosen through "Select Multiple Files ...", with a clean log afterwards.
    void multiple(const Paths &files)
    {
        selectFiles(files);
        desk.log.clear();
    }
    void single(const std::string &file)
    {
        selectFile(file);
        desk.log.clear();
    }

    // Pixel mode without the lock, both edits typed.
    void pixels(const char *width, const char *height)
    {
        test::chooseItem(form->rgSizeOption, 1);
        if (form->btnAspectPix->isChecked())
            QTest::mouseClick(form->btnAspectPix, Qt::LeftButton);
        form->edtNewWidth->setText(width);
        form->edtNewHeight->setText(height);
    }

    void clickResize() { QTest::mouseClick(form->Button1, Qt::LeftButton); }
    void run()
    {
        clickResize();
        ASSERT_TRUE(waitForRunEnd());
    }

    // What takes input of the controls that could change a run.
    std::string takingInput() const
    {
        std::string names;
        for (QWidget *w :
             {static_cast<QWidget *>(form->btnSingleOpen),
              static_cast<QWidget *>(form->btnMultiOpen), static_cast<QWidget *>(form->pcControls),
              static_cast<QWidget *>(form->Button1), static_cast<QWidget *>(form->Button2)}) {
            if (w->isEnabled())
                names += w->objectName().toStdString() + " ";
        }
        return names;
    }

    test::TempDir sources;
    test::TempDir destination;
};

TEST_F(ResizeRun, CancellingThePickerDoesNothingAtAll)
{
    multiple({photo("a.jpg")});
    desk.folder = "";
    clickResize();
    EXPECT_FALSE(form->isRunning());
    EXPECT_EQ(desk.log, Log{kBrowse});
    EXPECT_TRUE(destination.entries().empty());
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
    EXPECT_EQ(form->selection().CurrentFile(), "");
}

// Under a home folder of the test's making, with a pictures folder in it.
TEST_F(ResizeRun, ThePickerOpensAtTheLastDestinationElseThePicturesFolderElseHome)
{
    test::TempDir home;
    const test::ScopedEnv homeVariable("HOME", home.path());
    const test::ScopedEnv configVariable("XDG_CONFIG_HOME", home.file(".config"));
    const std::string pictures = home.file("Pictures");
    std::filesystem::create_directory(pictures);
    single(photo("a.jpg"));

    // Not where the photo is: at the pictures folder, until a destination is chosen.
    desk.folder = "";
    clickResize();
    desk.folder = destination.file("gone"); // not a folder: not a destination either
    clickResize();
    desk.folder = destination.path();
    run();
    desk.folder = "";
    clickResize();
    EXPECT_EQ(desk.browseStarts, (Paths{pictures, pictures, pictures, destination.path()}));

    // A destination since removed, then no pictures folder either.
    const std::string other = destination.file("other");
    std::filesystem::create_directory(other);
    desk.folder = other;
    run();
    std::filesystem::remove_all(other);
    desk.folder = "";
    clickResize();
    std::filesystem::remove(pictures);
    clickResize();
    EXPECT_EQ(Paths(desk.browseStarts.end() - 3, desk.browseStarts.end()),
              (Paths{destination.path(), pictures, home.path()}));
}

TEST_F(ResizeRun, AFolderThatIsNotThereEndsTheRunQuietly)
{
    multiple({photo("a.jpg")});
    desk.folder = destination.file("gone");
    clickResize();
    EXPECT_FALSE(form->isRunning());
    EXPECT_EQ(desk.log, Log{kBrowse});
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
}

TEST_F(ResizeRun, SingleFileAtTheSizeTypedIntoThePixelEdits)
{
    single(photo("a.jpg"));
    pixels("8", "6");
    desk.folder = destination.path();
    run();

    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor", kDone}));
    EXPECT_EQ(destination.entries(), Paths{"a.jpg"});
    EXPECT_EQ(test::sizeOf(destination.file("a.jpg")), (test::PictureSize{8, 6}));
    // The gauge follows multiple selections only.
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
    EXPECT_EQ(form->ggProgress->progress(), 0);
}

TEST_F(ResizeRun, TheGaugeShowsEachFileThenTheEndMessageThenZero)
{
    const struct
    {
        int files;
        std::vector<int> shown;
    } cases[] = {
        {4, {25, 50, 75, 100, 0}}, {3, {33, 66, 100, 0}}, // fractions cut off
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files);
        Paths files;
        for (int i = 1; i <= c.files; ++i)
            files.push_back(photo(std::to_string(c.files) + "-" + std::to_string(i) + ".jpg"));
        multiple(files);
        desk.folder = destination.path();
        int percentDuringMessage = -1;
        desk.onMessage = [&](const std::string &) {
            percentDuringMessage = form->ggProgress->percentDone();
        };
        GaugePaints paints(form->ggProgress);
        run();

        // Each step painted at once, also where several came in one pass of the event loop.
        std::vector<int> shown = paints.shown();
        if (!shown.empty() && shown.front() == 0)
            shown.erase(shown.begin()); // a repaint before the first file
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(percentDuringMessage, 100);
        EXPECT_EQ(form->ggProgress->maxValue(), c.files);
        EXPECT_EQ(form->ggProgress->percentDone(), 0);
        EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor", kDone}));
        EXPECT_EQ(form->selection().CurrentFile(), files.back());
        for (const std::string &file : files)
            EXPECT_EQ(test::sizeOf(destination.file(fileNameOf(file))),
                      (test::PictureSize{16, 12}));
    }
}

TEST_F(ResizeRun, AFailureAtTheThirdOfFiveStopsThereAndKeepsTheGauge)
{
    Paths files = {photo("1.jpg"), photo("2.jpg"), sources.file("3.jpg"), photo("4.jpg"),
                   photo("5.jpg")};
    test::writeFile(files[2], {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    multiple(files); // its thumbnail fails to load; the list keeps all five
    pixels("4", "3");
    desk.folder = destination.path();
    run();

    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor", "error: JPEG error #53."}));
    EXPECT_EQ(destination.entries(), (Paths{"1.jpg", "2.jpg"}));
    EXPECT_EQ(form->ggProgress->percentDone(), 40);
    EXPECT_EQ(form->ggProgress->maxValue(), 5);
    EXPECT_EQ(form->selection().CurrentFile(), files[2]);
    EXPECT_EQ(takingInput(), "btnSingleOpen btnMultiOpen pcControls Button1 Button2 ");
}

// The third of five is held in its decode until the test lets it go.
class HeldRun : public ResizeRun
{
protected:
    void SetUp() override
    {
        files = {photo("1.jpg"), photo("2.jpg"), photo("3.jpg", 20, 15), photo("4.jpg"),
                 photo("5.jpg")};
        multiple(files);
        pixels("4", "3");
        desk.folder = destination.path();
    }

    // Starts the run and returns once two files are written and the third is held.
    void runUpToTheThird()
    {
        gate.emplace(20, 15);
        clickResize();
        ASSERT_TRUE(gate->waitUntilHolding());
        ASSERT_TRUE(QTest::qWaitFor([this] { return form->ggProgress->progress() == 2; }));
    }

    // Every file in the folder is a whole JPEG of the run's size, and each is one of the first
    // `atLeast` to three files.
    void expectWholeOutputsOfTheFirst(std::size_t atLeast)
    {
        const Paths written = destination.entries();
        EXPECT_GE(written.size(), atLeast);
        EXPECT_LE(written.size(), 3u);
        for (std::size_t i = 0; i < written.size(); ++i) {
            EXPECT_EQ(written[i], std::to_string(i + 1) + ".jpg"); // no temporary among them
            EXPECT_EQ(test::sizeOf(destination.file(written[i])), (test::PictureSize{4, 3}));
        }
    }

    std::optional<test::DecodeGate> gate;
    Paths files;
};

TEST_F(HeldRun, TheWindowStaysLiveWithItsRunControlsOffAndCancelReadingStop)
{
    runUpToTheThird();
    EXPECT_TRUE(form->isRunning());
    EXPECT_EQ(takingInput(), "Button2 ");
    EXPECT_EQ(form->Button2->text(), "Stop");
    EXPECT_EQ(form->Button2->toolTip(), "Stop (Esc)");
    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor"}));
    // The keys of the controls that are off do nothing, and a drop of files is refused.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    for (const QKeyCombination key :
         {Qt::CTRL | Qt::Key_O, Qt::CTRL | Qt::SHIFT | Qt::Key_O, Qt::CTRL | Qt::Key_R})
        QTest::keyClick(form.get(), key.key(), key.keyboardModifiers());
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(photo("dropped.jpg")))});
    const test::DropAnswer answer = test::dragAndDrop(form.get(), dropped);
    EXPECT_FALSE(answer.entered);
    EXPECT_FALSE(answer.dropped);
    QCoreApplication::processEvents();
    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor"}));
    EXPECT_EQ(form->selection().FileList(), files);
    // The window handles its events: it resizes and repaints while the run waits.
    form->resize(900, 600);
    EXPECT_TRUE(QTest::qWaitFor([this] { return form->width() == 900; }));
    EXPECT_FALSE(form->grab().isNull());

    gate->open();
    ASSERT_TRUE(waitForRunEnd());
    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor", kDone}));
    EXPECT_EQ(destination.entries().size(), 5u);
    EXPECT_EQ(form->Button2->text(), "Cancel");
    EXPECT_EQ(form->Button2->toolTip(), "Cancel (Esc)");
    EXPECT_EQ(takingInput(), "btnSingleOpen btnMultiOpen pcControls Button1 Button2 ");
    // The size panel's own states came back with it.
    EXPECT_TRUE(form->pnlNewDimPix->isEnabled());
    EXPECT_FALSE(form->pnlNewDimPer->isEnabled());
}

TEST_F(HeldRun, StopAfterTheSecondKeepsTwoOrThreeWholeOutputsAndTellsSo)
{
    const struct
    {
        const char *name;
        std::function<void(TMainForm &)> stop;
    } ways[] = {
        {"Stop button", [](TMainForm &f) { QTest::mouseClick(f.Button2, Qt::LeftButton); }},
        {"Escape", [](TMainForm &f) { QTest::keyClick(&f, Qt::Key_Escape); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        desk.log.clear();
        runUpToTheThird();
        way.stop(*form);
        // Taken: the run ends with the file in flight, which the engine drops or finishes.
        EXPECT_FALSE(form->Button2->isEnabled());
        EXPECT_TRUE(form->isRunning());
        gate->open();
        ASSERT_TRUE(waitForRunEnd());

        const std::size_t written = destination.entries().size();
        expectWholeOutputsOfTheFirst(2);
        EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor",
                                 "message: Resize stopped: " + std::to_string(written) +
                                     " of 5 image(s) resized."}));
        EXPECT_EQ(form->ggProgress->percentDone(), 0);
        EXPECT_EQ(form->Button2->text(), "Cancel");
        EXPECT_EQ(takingInput(), "btnSingleOpen btnMultiOpen pcControls Button1 Button2 ");

        // Usable again: the next run goes through, over the same outputs.
        desk.log.clear();
        run();
        EXPECT_EQ(desk.log.back(), kDone);
        EXPECT_EQ(destination.entries().size(), 5u);
        for (const std::string &name : destination.entries())
            std::filesystem::remove(destination.file(name));
    }
}

TEST_F(HeldRun, ClosingDuringARunStopsItWaitsForTheWorkerAndThenCloses)
{
    runUpToTheThird();
    EXPECT_FALSE(form->close()); // not yet: the worker still holds a file
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isRunning());

    gate->open();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }));
    EXPECT_FALSE(form->isRunning());
    expectWholeOutputsOfTheFirst(2);
    // No box for a window that is going.
    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor"}));
}

TEST_F(ResizeRun, PercentModeSizesEachPhotoOfAMultipleRunFromItsOwnSize)
{
    const struct
    {
        const char *name;
        std::vector<QSize> photos;
        const char *widthPercent;
        const char *heightPercent; // "" while the lock keeps it at the width's
        std::vector<test::PictureSize> outputs;
        std::string error; // at the first photo it is refused for
    } cases[] = {
        {"half", {{64, 48}, {30, 40}, {10, 10}}, "50", "", {{32, 24}, {15, 20}, {5, 5}}, ""},
        {"rounded up", {{64, 48}, {7, 5}}, "33", "", {{22, 16}, {3, 2}}, ""},
        {"two percentages", {{64, 48}, {10, 20}}, "50", "200", {{32, 96}, {5, 40}}, ""},
        {"enlarged", {{3, 2}}, "1000", "", {{30, 20}}, ""},
        {"too large",
         {{8, 6}, {600, 10}, {8, 6}},
         "1000",
         "",
         {{80, 60}},
         "Image size too large to process"},
        {"nothing left", {{8, 6}}, "0", "", {}, "Image size too small to process"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshWindow();
        // A single photo first: the pixel edits then hold its size at the percentage, which
        // the multiple run must not take.
        single(photo("single.jpg", 40, 30));
        Paths files;
        for (std::size_t i = 0; i < c.photos.size(); ++i)
            files.push_back(photo(std::string(c.name) + "-" + std::to_string(i) + ".jpg",
                                  c.photos[i].width(), c.photos[i].height()));
        multiple(files);
        if (*c.heightPercent)
            QTest::mouseClick(form->btnAspectMain, Qt::LeftButton);
        form->seNewWidthPer->setText(c.widthPercent);
        if (*c.heightPercent)
            form->seNewHeightPer->setText(c.heightPercent);
        desk.log.clear();
        test::TempDir out;
        desk.folder = out.path();
        run();

        ASSERT_EQ(out.entries().size(), c.outputs.size());
        for (std::size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_EQ(test::sizeOf(out.file(fileNameOf(files[i]))), c.outputs[i]) << i;
        EXPECT_EQ(desk.log.back(), c.error.empty() ? kDone : "error: " + c.error + ".");
    }
}

TEST_F(ResizeRun, PixelModeGivesEveryPhotoOfAMultipleRunTheTypedSize)
{
    multiple({photo("a.jpg", 64, 48), photo("b.jpg", 30, 40)});
    pixels("9", "7");
    desk.folder = destination.path();
    run();
    EXPECT_EQ(test::sizeOf(destination.file("a.jpg")), (test::PictureSize{9, 7}));
    EXPECT_EQ(test::sizeOf(destination.file("b.jpg")), (test::PictureSize{9, 7}));
}

// Photos of every format in one folder: each thumbnail shows its picture where a JPEG's would
// stand, and the run writes each as a JPEG named for it.
TEST_F(ResizeRun, AMixedFolderShowsEveryThumbnailAndIsResizedUnderJpegNames)
{
    auto write = [this](const std::string &name, const test::Bytes &bytes) {
        test::writeFile(sources.file(name), bytes);
        return sources.file(name);
    };
    const Paths files = {
        photo("a.jpg", 64, 48),
        write("IMG_0042.HEIC", test::heifFixture(test::HeifKind::Hevc, 64, 48).file),
        write("shot.png", test::pngFixture(test::PngKind::Alpha, 48, 64).file),
        write("saved.webp", test::webpFixture(test::WebpKind::LossyAlpha, 64, 48).file),
    };
    multiple(files);
    ASSERT_TRUE(settlePictures(form.get()));
    const QRect fitted[] = {{0, 12, 98, 73}, {0, 12, 98, 73}, {12, 0, 73, 98}, {0, 12, 98, 73}};
    const std::vector<ThumbnailFrame *> frames = test::thumbnailFrames(*form);
    ASSERT_EQ(frames.size(), files.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const QImage inside =
            frames[i]->grab(QRect(1, 1, 98, 98)).toImage().convertToFormat(QImage::Format_RGB32);
        QRect drawn;
        for (int y = 0; y < inside.height(); ++y) {
            for (int x = 0; x < inside.width(); ++x) {
                if (inside.pixelColor(x, y) != frames[i]->buttonFace())
                    drawn |= QRect(x, y, 1, 1);
            }
        }
        EXPECT_EQ(drawn, fitted[i]) << files[i];
    }
    EXPECT_EQ(desk.log, Log{}) << "no error box";

    pixels("9", "7");
    desk.folder = destination.path();
    run();
    EXPECT_EQ(desk.log.back(), kDone);
    EXPECT_EQ(destination.entries(), (Paths{"IMG_0042.jpg", "a.jpg", "saved.jpg", "shot.jpg"}));
    for (const std::string &name : destination.entries())
        EXPECT_EQ(test::sizeOf(destination.file(name)), (test::PictureSize{9, 7})) << name;
}

TEST_F(ResizeRun, TheSourcesOwnFolderGetsCopyNamesAndTheSourcesStayUntouched)
{
    const std::string a = photo("a.jpg");
    const test::Bytes before = test::readFile(a);
    multiple({a});
    pixels("4", "3");
    for (const std::string &answer : {sources.path(), sources.path() + "/"}) {
        SCOPED_TRACE(answer);
        desk.folder = answer; // with its "/" like the root: none is added
        run();
        EXPECT_EQ(sources.entries(), (Paths{"Copy a.jpg", "a.jpg"}));
        EXPECT_EQ(test::readFile(a), before);
        EXPECT_EQ(test::sizeOf(sources.file("Copy a.jpg")), (test::PictureSize{4, 3}));
    }
}

// A run whose outputs would meet (two photos of one name from two folders) or replace one of
// its own photos writes nothing at all: the error box names both photos (with its full stop
// after any last character above "."), and the photo the refusal is about becomes the current
// file.
TEST_F(ResizeRun, ARunWhoseOutputsWouldMeetOrReplaceItsOwnPhotosWritesNothing)
{
    std::filesystem::create_directory(sources.file("x"));
    std::filesystem::create_directory(sources.file("y"));
    const std::string xa = photo("x/a.jpg"), ya = photo("y/a.jpg");
    const std::string a = photo("a.jpg"), copyA = photo("Copy a.jpg");
    const struct
    {
        const char *name;
        Paths files;
        std::string folder;
        std::string error;
        std::string current;
    } cases[] = {
        {"same name, two folders",
         {xa, ya},
         destination.path(),
         "\"" + xa + "\" and \"" + ya + "\" would both be saved as \"" +
             destination.file("a.jpg") + "\"",
         ya},
        {"into the sources' folder",
         {a, copyA},
         sources.path(),
         "\"" + a + "\" would be saved as \"" + sources.file("Copy a.jpg") +
             "\", replacing the photo \"" + copyA + "\" of the same run.",
         a},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Paths before = sources.entries();
        const test::Bytes copyBefore = test::readFile(copyA);
        multiple(c.files);
        pixels("4", "3");
        desk.folder = c.folder;
        run();
        EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor", "error: " + c.error}));
        EXPECT_TRUE(destination.entries().empty());
        EXPECT_EQ(sources.entries(), before);
        EXPECT_EQ(test::readFile(copyA), copyBefore);
        EXPECT_EQ(form->selection().CurrentFile(), c.current);
        EXPECT_EQ(form->ggProgress->percentDone(), 0);
    }
}

TEST_F(ResizeRun, AnEmptyMultipleSelectionStillAsksAndReportsTheEnd)
{
    selectFiles(std::nullopt); // the dialog cancelled: multiple mode, empty list
    desk.log.clear();
    desk.folder = destination.path();
    run();
    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor", kDone}));
    EXPECT_EQ(form->ggProgress->maxValue(), 0);
    EXPECT_EQ(form->ggProgress->percentDone(), 0);
}

TEST_F(ResizeRun, NoFileEverSelectedFailsWithoutOutputOrEndMessage)
{
    desk.folder = destination.path();
    run();
    ASSERT_EQ(desk.log.size(), 4u);
    EXPECT_EQ(desk.log[2], "default cursor");
    EXPECT_EQ(desk.log[3].rfind("error: Cannot open file \"\".", 0), 0u) << desk.log[3];
    EXPECT_TRUE(destination.entries().empty());
    EXPECT_EQ(form->selection().CurrentFile(), "");
}

TEST_F(ResizeRun, PixelEditsAtZeroAreRefusedByTheEngine)
{
    // The engine writes no empty file for a size of 0: the run ends in the error box.
    single(photo("a.jpg"));
    cancel(); // "0" and "0", the file stays
    desk.folder = destination.path();
    run();
    EXPECT_EQ(desk.log, (Log{kBrowse, "busy cursor", "default cursor",
                             "error: Image size too small to process."}));
    EXPECT_TRUE(destination.entries().empty());
}

TEST_F(ResizeRun, ASecondRunReplacesTheOutputsWithoutAQuestion)
{
    multiple({photo("a.jpg"), photo("b.jpg")});
    desk.folder = destination.path();
    pixels("4", "3");
    run();
    pixels("6", "5");
    run();
    EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), kDone), 2);
    EXPECT_EQ(test::sizeOf(destination.file("a.jpg")), (test::PictureSize{6, 5}));
    EXPECT_EQ(test::sizeOf(destination.file("b.jpg")), (test::PictureSize{6, 5}));
}

} // namespace
} // namespace quorvant
