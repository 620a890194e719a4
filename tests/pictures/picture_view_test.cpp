// SPDX-License-Identifier: GPL-3.0-or-later
// The image view, the thumbnail frame and the scroll box, drawn offscreen and driven with
// QTest: what lands on screen and when (the pixels come from the decoding threads), when a
// decode error is told, and how the scroll bars follow.

#include "pictures/picture_decodes.h"
#include "pictures/picture_view.h"
#include "selection/picture_loader.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"

#include "codec_fault.h"
#include "decode_here.h"
#include "gui_support.h"
#include "test_support.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include <jerror.h>

namespace quorvant {
namespace {

const QColor kGround(255, 0, 255); // what lies beneath a view: any pixel of it is uncovered

// A view of `box` size on a magenta ground, its pictures decoded by `decodes`.
struct ViewOnGround
{
    explicit ViewOnGround(QSize box)
    {
        ground.setAutoFillBackground(true);
        QPalette palette = ground.palette();
        palette.setColor(QPalette::Window, kGround);
        ground.setPalette(palette);
        ground.resize(box);
        view = new PictureView(&ground);
        view->setGeometry(QRect(QPoint(0, 0), box));
        decodes.attach(view);
    }
    QImage shot() { return ground.grab().toImage().convertToFormat(QImage::Format_RGB888); }
    // Draws, waits for what the drawing asked for, and draws again.
    QImage settledShot()
    {
        shot();
        EXPECT_TRUE(QTest::qWaitFor([this] { return picturesSettled(&ground); }, 20000));
        return shot();
    }

    QWidget ground;
    PictureDecodes decodes; // goes first, as in the window
    PictureView *view;
};

class PictureViewTest : public ::testing::Test
{
protected:
    std::string photo(int width, int height, const std::string &name = "photo.jpg")
    {
        const std::string path = dir.file(name);
        test::writeFile(path, test::encodeJpeg(test::patternRaster(width, height, 3)));
        return path;
    }
    test::TempDir dir;
};

// The pixels of the shot inside `rect` against what the picture gives for the box.
void expectShows(const QImage &shot, const BoxPixels &expected, int rows)
{
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t *want =
            expected.rgb.data() + static_cast<std::size_t>(y) * expected.bytesPerLine();
        const uchar *got = shot.constScanLine(expected.rect.top + y) + expected.rect.left * 3;
        ASSERT_TRUE(std::equal(want, want + expected.bytesPerLine(), got)) << "row " << y;
    }
}

bool rowIsGround(const QImage &shot, int y)
{
    for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixelColor(x, y) != kGround)
            return false;
    }
    return true;
}

bool showsOnlyGround(const QImage &shot)
{
    for (int y = 0; y < shot.height(); ++y) {
        if (!rowIsGround(shot, y))
            return false;
    }
    return true;
}

TEST_F(PictureViewTest, DrawsNothingUntilThePixelsComeThenThePictureByTheFit)
{
    const std::string path = photo(40, 30);
    ViewOnGround on({98, 98});
    on.view->setPicture(loadPicture(path));

    // The drawing asks for the pixels and does not wait: they come through the event loop.
    EXPECT_TRUE(showsOnlyGround(on.shot()));
    EXPECT_TRUE(on.view->waitsForPixels());
    const QImage shot = on.settledShot();

    Picture reference = loadPicture(path);
    const BoxPixels &expected = test::pixelsDecodedHere(reference, 98, 98);
    ASSERT_EQ(expected.rect, (FitRect{0, 12, 98, 73}));
    expectShows(shot, expected, 73);
    for (int y : {0, 11, 85, 97})
        EXPECT_TRUE(rowIsGround(shot, y)) << y;
}

TEST_F(PictureViewTest, NoPictureOrAClearedOneDrawsNothing)
{
    ViewOnGround on({98, 98});
    EXPECT_TRUE(showsOnlyGround(on.settledShot()));
    on.view->setPicture(loadPicture(photo(40, 30)));
    EXPECT_FALSE(showsOnlyGround(on.settledShot()));
    on.view->setPicture({});
    EXPECT_TRUE(showsOnlyGround(on.settledShot()));
}

// A view may get another picture, lose its picture, or go while a decode for it runs; the
// decoding may go too (a closed window). Whatever happens, the view shows the pixels of the
// picture it holds now, or nothing, and never those of an earlier one.
TEST_F(PictureViewTest, APictureReplacedOrAViewGoneWhileDecodingNeverShowsAStalePicture)
{
    // Large enough to be still decoding when the change comes, most of the time.
    const std::string slow = photo(1600, 1200, "slow.jpg");
    test::writeFile(dir.file("other.jpg"),
                    test::encodeJpeg(test::patternRaster(30, 40, 3, 9), {.progressive = true}));
    const std::string other = dir.file("other.jpg");
    Picture reference = loadPicture(other);
    const BoxPixels &expected = test::pixelsDecodedHere(reference, 98, 98);

    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        auto on = std::make_unique<ViewOnGround>(QSize(98, 98));
        on->view->setPicture(loadPicture(slow));
        on->shot(); // asks
        switch (round % 4) {
        case 0:
            on->view->setPicture(loadPicture(other));
            expectShows(on->settledShot(), expected, expected.rect.height);
            EXPECT_EQ(on->view->picture().width(), 30); // the size is the new picture's too
            break;
        case 1:
            on->view->setPicture({});
            EXPECT_TRUE(showsOnlyGround(on->settledShot()));
            break;
        case 2:
            delete on->view;
            EXPECT_TRUE(QTest::qWaitFor([&] { return on->decodes.idle(); }));
            break;
        case 3:
            on.reset(); // the decodes go first, then the view with its ground
            QCoreApplication::processEvents();
            break;
        }
    }
}

// A grid of 40 thumbnails in a scroll box, scrolled down by four rows before anything was
// decoded, with one worker: what is in view first in list order, then the rows below it (the
// way of the scrolling), then those above, nearest first.
TEST_F(PictureViewTest, ThumbnailsAreDecodedInViewOrder)
{
    const std::string path = photo(800, 600);
    QWidget window;
    auto *box = new ScrollBox(&window);
    box->setGeometry(0, 0, 469, 437);
    box->hide(); // built while hidden: nothing is decoded before the box shows
    PictureDecodes decodes(DecodePool::Settings{.workers = 1});
    std::vector<PictureView *> views;
    for (int i = 0; i < 40; ++i) {
        auto *view = new PictureView(box->content());
        view->setGeometry(105 * (i % 4), 105 * (i / 4), 98, 98);
        view->show();
        decodes.addThumbnail(view, i);
        view->setPicture(loadPicture(path));
        views.push_back(view);
    }
    test::showAndWait(&window);
    box->show();
    box->verticalScrollBar()->setValue(420); // rows 4 to 8 in view
    ASSERT_EQ(box->verticalScrollBar()->value(), 420);

    // One worker: each decode starts when the one before has come in, so they come one by one.
    std::vector<int> order;
    const auto arrived = [&] {
        for (int i = 0; i < 40; ++i) {
            if (!views[std::size_t(i)]->picture().needsDecode(98, 98) &&
                std::find(order.begin(), order.end(), i) == order.end())
                order.push_back(i);
        }
        return order.size() == 40;
    };
    ASSERT_TRUE(QTest::qWaitFor(arrived, 20000));

    std::vector<int> expected;
    for (int i = 16; i < 40; ++i) // in view (rows 4 to 8), then row 9 below
        expected.push_back(i);
    for (int row = 3; row >= 0; --row) { // above, nearest first
        for (int column = 0; column < 4; ++column)
            expected.push_back(row * 4 + column);
    }
    EXPECT_EQ(order, expected);
}

TEST_F(PictureViewTest, ADecodeErrorIsToldOnceAfterTheDrawingAndTheRowsBeforeItStay)
{
    const std::string path = photo(64, 200);
    ViewOnGround on({98, 98});
    on.view->setPicture(loadPicture(path));
    QSignalSpy told(&on.decodes, &PictureDecodes::decodeFailed);

    QImage shot;
    {
        // Half way down: the box takes the picture at half its size, 100 rows.
        test::ScanlineFault fault(50, JERR_BAD_DCT_COEF);
        on.shot();
        ASSERT_TRUE(QTest::qWaitFor([&] { return picturesSettled(&on.ground); }, 20000));
        shot = on.shot();
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(told.count(), 1);
    EXPECT_EQ(told.at(0).at(0).toString(),
              QStringLiteral("JPEG error #%1").arg(JERR_BAD_DCT_COEF));

    // The top half was decoded: it shows as the good picture does; the picture keeps its size.
    Picture reference = loadPicture(path);
    const BoxPixels &expected = test::pixelsDecodedHere(reference, 98, 98);
    expectShows(shot, expected, 98 * 50 / 100 - 1);
    EXPECT_EQ(on.view->picture().width(), 64);
    EXPECT_EQ(on.view->picture().height(), 200);

    // Drawn again: no new decode, no new report, the same pixels.
    const long calls = test::scanlineCalls();
    EXPECT_EQ(on.shot(), shot);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(test::scanlineCalls(), calls);
}

TEST_F(PictureViewTest, AnErrorBeforeTheFirstRowLeavesNothingDrawnAndNoSize)
{
    ViewOnGround on({473, 441});
    on.view->setPicture(loadPicture(photo(64, 48)));
    QSignalSpy told(&on.decodes, &PictureDecodes::decodeFailed);
    QImage shot;
    {
        test::ScanlineFault fault(0, JERR_BAD_DCT_COEF);
        shot = on.settledShot();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(told.count(), 1);
    for (int y : {0, 220, 440})
        EXPECT_TRUE(rowIsGround(shot, y)) << y;
    EXPECT_EQ(on.view->picture().width(), 0);
    EXPECT_EQ(on.view->picture().height(), 0);
}

// The wait for the pictures, run inside a posted call as a test's stand-in for the error box
// does, still runs what was posted before that call: there, the pictures that came in meanwhile.
// Here the decode is held, so only the call posted behind can settle the view.
TEST_F(PictureViewTest, SettlingInsideAPostedCallRunsWhatWasPostedBehindIt)
{
    ViewOnGround on({98, 98});
    on.view->setPicture(loadPicture(photo(40, 30)));
    test::DecodeGate gate(40, 30);
    on.shot(); // asks
    ASSERT_TRUE(gate.waitUntilHolding());

    QObject context;
    std::optional<bool> settled;
    QMetaObject::invokeMethod(
        &context, [&] { settled = settlePictures(&on.ground, std::chrono::seconds(5)); },
        Qt::QueuedConnection);
    QMetaObject::invokeMethod(
        &context, [&] { on.view->setPicture({}); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_EQ(settled, std::optional<bool>(true));
    EXPECT_FALSE(on.view->waitsForPixels());
}

TEST_F(PictureViewTest, AClickIsALeftPressAndReleaseOverTheView)
{
    ViewOnGround on({98, 98});
    test::showAndWait(&on.ground);
    QSignalSpy clicked(on.view, &PictureView::clicked);

    QTest::mouseClick(on.view, Qt::LeftButton, {}, QPoint(5, 5)); // on a band: still the view
    EXPECT_EQ(clicked.count(), 1);
    QTest::mouseClick(on.view, Qt::RightButton, {}, QPoint(49, 49));
    EXPECT_EQ(clicked.count(), 1);
    QTest::mousePress(on.view, Qt::LeftButton, {}, QPoint(49, 49));
    QTest::mouseRelease(on.view, Qt::LeftButton, {}, QPoint(200, 49)); // let go elsewhere
    EXPECT_EQ(clicked.count(), 1);
}

TEST(ThumbnailFrame, ARaisedBevelAroundItsColour)
{
    ThumbnailFrame frame;
    frame.resize(100, 100);
    const QColor light = frame.palette().color(QPalette::Light);
    const QColor shadow = frame.palette().color(QPalette::Dark);
    ASSERT_NE(light.rgb(), shadow.rgb());
    EXPECT_EQ(frame.color(), frame.palette().color(QPalette::Button));

    for (const QColor inside : {frame.buttonFace(), ThumbnailFrame::teal()}) {
        frame.setColor(inside);
        const QImage shot = frame.grab().toImage();
        EXPECT_EQ(shot.pixel(50, 0), light.rgb());
        EXPECT_EQ(shot.pixel(0, 50), light.rgb());
        EXPECT_EQ(shot.pixel(50, 99), shadow.rgb());
        EXPECT_EQ(shot.pixel(99, 50), shadow.rgb());
        for (QPoint p : {QPoint(1, 1), QPoint(50, 50), QPoint(98, 98)})
            EXPECT_EQ(shot.pixel(p), inside.rgb());
    }
    EXPECT_EQ(ThumbnailFrame::teal(), QColor(0, 128, 128));
}

class ScrollBoxTest : public ::testing::Test
{
protected:
    ScrollBoxTest()
    {
        box.setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        box.resize(469, 437);
    }

    QWidget *frameAt(int left, int top)
    {
        auto *child = new QWidget(box.content());
        child->setGeometry(QRect(box.contentPoint({left, top}), QSize(100, 100)));
        child->show();
        return child;
    }
    void grid(int count)
    {
        for (int i = 0; i < count; ++i)
            frameAt(105 * (i % 4), 105 * (i / 4));
        QCoreApplication::processEvents(); // the bars come and go with the next layout
    }
    QScrollBar *vertical() { return box.verticalScrollBar(); }
    QScrollBar *horizontal() { return box.horizontalScrollBar(); }

    ScrollBox box;
};

TEST_F(ScrollBoxTest, SixteenFitASeventeenthBringsTheVerticalBarAlone)
{
    test::showAndWait(&box);
    EXPECT_EQ(box.viewport()->size(), QSize(465, 433));
    grid(16);
    EXPECT_EQ(box.extent(), QSize(415, 415));
    EXPECT_FALSE(vertical()->isVisible());
    EXPECT_FALSE(horizontal()->isVisible());

    grid(17); // the first 16 again over the others, and a 17th
    EXPECT_EQ(box.extent(), QSize(415, 520));
    EXPECT_TRUE(vertical()->isVisible());
    EXPECT_FALSE(horizontal()->isVisible()); // also with the bar narrowing the view
    EXPECT_EQ(vertical()->maximum() + vertical()->pageStep(), 520);
    EXPECT_EQ(vertical()->pageStep(), 433);
}

TEST_F(ScrollBoxTest, ArrowsStepEightPixelsAndADraggedSliderMovesWhenLetGo)
{
    test::showAndWait(&box);
    grid(24); // six rows: content 625 high
    QScrollBar *bar = vertical();
    ASSERT_EQ(bar->maximum(), 625 - 433);

    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar->value(), 8);
    EXPECT_EQ(box.widget()->y(), -8);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar->value(), std::min(8 + 433, bar->maximum()));

    bar->setValue(0);
    bar->setSliderDown(true);
    bar->setSliderPosition(100);
    EXPECT_EQ(box.widget()->y(), 0); // still being dragged
    bar->setSliderDown(false);
    EXPECT_EQ(bar->value(), 100);
    EXPECT_EQ(box.widget()->y(), -100);
}

TEST_F(ScrollBoxTest, ChildrenArePlacedInTheVisibleAreaAsItIsScrolled)
{
    test::showAndWait(&box);
    grid(24);
    vertical()->setValue(50);
    QWidget *child = frameAt(0, 0);
    EXPECT_EQ(child->pos(), QPoint(0, 50));
    EXPECT_EQ(child->mapTo(&box, QPoint(0, 0)), box.viewport()->pos());
}

TEST_F(ScrollBoxTest, TheExtentFollowsChildrenLeavingAndThoseAddedWhileHidden)
{
    test::showAndWait(&box);
    grid(16);
    QWidget *last = frameAt(0, 420);
    QCoreApplication::processEvents();
    EXPECT_TRUE(vertical()->isVisible());
    delete last;
    QCoreApplication::processEvents();
    EXPECT_EQ(box.extent(), QSize(415, 415));
    EXPECT_FALSE(vertical()->isVisible());

    box.hide();
    frameAt(630, 0); // past the grid's width
    box.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.extent(), QSize(730, 415));
    EXPECT_TRUE(horizontal()->isVisible());
    EXPECT_EQ(horizontal()->maximum() + horizontal()->pageStep(), 730);
}

} // namespace
} // namespace quorvant
