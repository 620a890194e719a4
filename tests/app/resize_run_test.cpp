// Resize from the window: the folder picker, the hourglass, the gauge and the end message, with
// the picker, the boxes and the cursor answered by the test.

#include "window_fixture.h"

#include "app/gauge.h"
#include "sizing/widgets/radio_group.h"
#include "test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace quorvant {
namespace {

using Log = std::vector<std::string>;
const std::string kBrowse = "browse: Select Destination Folder|";
const std::string kDone = "message: Image(s) Resized!";

// The percentages the gauge painted, in order.
class GaugePaints : public QObject
{
public:
    explicit GaugePaints(Gauge *gauge) : gauge_(gauge) { gauge->installEventFilter(this); }
    std::vector<int> shown;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            shown.push_back(gauge_->percentDone());
        return false;
    }

private:
    Gauge *gauge_;
};

class ResizeRun : public ::testing::Test, public test::WindowFixture
{
protected:
    // A small photo in the source folder.
    std::string photo(const std::string &name, int width = 16, int height = 12)
    {
        const std::string path = sources.file(name);
        test::writeFile(path, test::encodeJpeg(test::patternRaster(width, height, 3)));
        return path;
    }

    void multiple(std::vector<std::string> files)
    {
        form->MultiMode = true;
        form->FileList = std::move(files);
    }

    void clickResize() { QTest::mouseClick(form->Button1, Qt::LeftButton); }

    QSize sizeOf(const std::string &path)
    {
        const test::Decoded decoded = test::decodeJpeg(test::readFile(path));
        return {decoded.raster.width, decoded.raster.height};
    }

    test::TempDir sources;
    test::TempDir destination;
};

TEST_F(ResizeRun, CancellingThePickerDoesNothingAtAll)
{
    multiple({photo("a.jpg")});
    desk.folder = "";
    clickResize();
    EXPECT_EQ(desk.log, Log{kBrowse});
    EXPECT_TRUE(destination.entries().empty());
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
    EXPECT_EQ(form->CurrentFile, "");
}

TEST_F(ResizeRun, AFolderThatIsNotThereEndsTheRunQuietly)
{
    multiple({photo("a.jpg")});
    desk.folder = destination.file("gone");
    clickResize();
    EXPECT_EQ(desk.log, Log{kBrowse});
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
}

TEST_F(ResizeRun, SingleFileAtTheSizeTypedIntoThePixelEdits)
{
    form->CurrentFile = photo("a.jpg");
    test::chooseItem(form->rgSizeOption, 1);
    QTest::mouseClick(form->btnAspectPix, Qt::LeftButton); // lock off: both edits typed
    for (auto [edit, keys] : {std::pair{form->edtNewWidth, "8"}, {form->edtNewHeight, "6"}}) {
        edit->selectAll();
        QTest::keyClicks(edit, keys);
    }
    desk.folder = destination.path();
    clickResize();

    EXPECT_EQ(desk.log, (Log{kBrowse, "hourglass", "default cursor", kDone}));
    EXPECT_EQ(destination.entries(), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(sizeOf(destination.file("a.jpg")), QSize(8, 6));
    // The gauge follows multiple selections only.
    EXPECT_EQ(form->ggProgress->maxValue(), 100);
    EXPECT_EQ(form->ggProgress->progress(), 0);
}

TEST_F(ResizeRun, FourFilesMoveTheGaugeFileByFileAndBackToZero)
{
    multiple({photo("1.jpg"), photo("2.jpg"), photo("3.jpg"), photo("4.jpg")});
    form->edtNewWidth->setText("4");
    form->edtNewHeight->setText("3");
    desk.folder = destination.path();
    int percentDuringMessage = -1;
    desk.onMessage = [&](const std::string &) {
        percentDuringMessage = form->ggProgress->percentDone();
    };
    GaugePaints paints(form->ggProgress);
    clickResize();

    // Each change painted at once, although no event was handled in between.
    std::vector<int> shown = paints.shown;
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    EXPECT_EQ(shown, (std::vector<int>{25, 50, 75, 100, 0}));
    EXPECT_EQ(percentDuringMessage, 100);
    EXPECT_EQ(form->ggProgress->maxValue(), 4);
    EXPECT_EQ(form->ggProgress->percentDone(), 0);
    EXPECT_EQ(desk.log, (Log{kBrowse, "hourglass", "default cursor", kDone}));
    EXPECT_EQ(destination.entries(), (std::vector<std::string>{"1.jpg", "2.jpg", "3.jpg", "4.jpg"}));
    EXPECT_EQ(sizeOf(destination.file("3.jpg")), QSize(4, 3));
    EXPECT_EQ(form->CurrentFile, sources.file("4.jpg"));
}

TEST_F(ResizeRun, ThreeFilesShowTheFractionCutOff)
{
    multiple({photo("1.jpg"), photo("2.jpg"), photo("3.jpg")});
    form->edtNewWidth->setText("4");
    form->edtNewHeight->setText("3");
    desk.folder = destination.path();
    GaugePaints paints(form->ggProgress);
    clickResize();
    std::vector<int> shown = paints.shown;
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    EXPECT_EQ(shown, (std::vector<int>{33, 66, 100, 0}));
}

TEST_F(ResizeRun, AFailureAtTheThirdOfFiveStopsThereAndKeepsTheGauge)
{
    std::vector<std::string> files = {photo("1.jpg"), photo("2.jpg"), sources.file("3.jpg"),
                                      photo("4.jpg"), photo("5.jpg")};
    test::writeFile(files[2], {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});
    multiple(files);
    form->edtNewWidth->setText("4");
    form->edtNewHeight->setText("3");
    desk.folder = destination.path();
    clickResize();

    ASSERT_EQ(desk.log.size(), 4u);
    EXPECT_EQ(Log(desk.log.begin(), desk.log.begin() + 3),
              (Log{kBrowse, "hourglass", "default cursor"}));
    EXPECT_EQ(desk.log[3].rfind("error: JPEG error #", 0), 0u) << desk.log[3];
    EXPECT_EQ(desk.log[3].back(), '.');
    EXPECT_EQ(destination.entries(), (std::vector<std::string>{"1.jpg", "2.jpg"}));
    EXPECT_EQ(form->ggProgress->percentDone(), 40);
    EXPECT_EQ(form->ggProgress->maxValue(), 5);
    EXPECT_EQ(form->CurrentFile, files[2]);
}

TEST_F(ResizeRun, TheSourcesOwnFolderGetsCopyNamesAndTheSourcesStayUntouched)
{
    const std::string a = photo("a.jpg");
    const test::Bytes before = test::readFile(a);
    multiple({a});
    form->edtNewWidth->setText("4");
    form->edtNewHeight->setText("3");
    for (const std::string &answer : {sources.path(), sources.path() + "/"}) {
        SCOPED_TRACE(answer);
        desk.folder = answer; // with its "/" like the root: none is added
        clickResize();
        EXPECT_EQ(sources.entries(), (std::vector<std::string>{"Copy a.jpg", "a.jpg"}));
        EXPECT_EQ(test::readFile(a), before);
        EXPECT_EQ(sizeOf(sources.file("Copy a.jpg")), QSize(4, 3));
    }
}

TEST_F(ResizeRun, AnEmptyMultipleSelectionStillAsksAndReportsTheEnd)
{
    multiple({});
    desk.folder = destination.path();
    clickResize();
    EXPECT_EQ(desk.log, (Log{kBrowse, "hourglass", "default cursor", kDone}));
    EXPECT_EQ(form->ggProgress->maxValue(), 0);
    EXPECT_EQ(form->ggProgress->percentDone(), 0);
}

TEST_F(ResizeRun, NoFileEverSelectedFailsWithoutOutputOrEndMessage)
{
    desk.folder = destination.path();
    clickResize();
    ASSERT_EQ(desk.log.size(), 4u);
    EXPECT_EQ(desk.log[2], "default cursor");
    EXPECT_EQ(desk.log[3].rfind("error: ", 0), 0u);
    EXPECT_TRUE(destination.entries().empty());
    EXPECT_EQ(form->CurrentFile, "");
}

TEST_F(ResizeRun, PixelEditsAtZeroAreRefusedByTheEngine)
{
    // The engine writes no empty file for a size of 0: the run ends in the error box.
    form->CurrentFile = photo("a.jpg");
    desk.folder = destination.path();
    clickResize();
    EXPECT_EQ(desk.log, (Log{kBrowse, "hourglass", "default cursor",
                             "error: Image size too small to process."}));
    EXPECT_TRUE(destination.entries().empty());
}

TEST_F(ResizeRun, ASecondRunReplacesTheOutputsWithoutAQuestion)
{
    multiple({photo("a.jpg"), photo("b.jpg")});
    desk.folder = destination.path();
    form->edtNewWidth->setText("4");
    form->edtNewHeight->setText("3");
    clickResize();
    form->edtNewWidth->setText("6");
    form->edtNewHeight->setText("5");
    clickResize();
    EXPECT_EQ(std::count(desk.log.begin(), desk.log.end(), kDone), 2);
    EXPECT_EQ(sizeOf(destination.file("a.jpg")), QSize(6, 5));
    EXPECT_EQ(sizeOf(destination.file("b.jpg")), QSize(6, 5));
}

} // namespace
} // namespace quorvant
