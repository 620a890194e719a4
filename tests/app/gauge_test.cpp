// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gauge.h"

#include "gui_support.h"

#include <QEvent>
#include <QImage>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

// Each test starts from a 257 by 22 gauge that is already shown. The paint counter is installed
// before showing, and it is reset afterwards so that the first paint on show is not counted. Only
// paints caused by the test's own calls reach the counts below.
class GaugeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The one-pixel black frame leaves an inner area of 255 by 20 pixels, columns 1 to 255 and
        // rows 1 to 20. The pixel checks further down rely on these numbers.
        gauge.resize(257, 22);
        gauge.installEventFilter(&counter);
        test::showAndWait(&gauge);
        counter.paints = 0;
    }

    struct PaintCounter : QObject
    {
        int paints = 0;
        // It only counts Paint events. Returning false lets every event through, so the gauge
        // still paints as usual.
        bool eventFilter(QObject *, QEvent *event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    Gauge gauge;
};

TEST_F(GaugeTest, PercentageIsCutOffAndZeroForAnEmptyRange)
{
    // The percentage is cut off, not rounded: 1 of 3 gives 33 and 2 of 3 gives 66. A maximum of 0
    // gives 0. Progress outside the range is clamped first, so 9 of 7 gives 100 and -3 gives 0.
    const struct
    {
        int max, progress, percent;
    } cases[] = {
        {4, 1, 25}, {4, 3, 75}, {4, 4, 100}, {3, 1, 33}, {3, 2, 66},
        {5, 2, 40}, {0, 0, 0},  {7, 9, 100}, {7, -3, 0}, {100, 99, 99},
    };
    for (const auto &c : cases) {
        // Setting the progress to 0 first means no case inherits the previous case's progress,
        // which would otherwise be clamped by the new maximum.
        gauge.setProgress(0);
        gauge.setMaxValue(c.max);
        gauge.setProgress(c.progress); // kept within 0 and the maximum
        EXPECT_EQ(gauge.percentDone(), c.percent) << c.max << " " << c.progress;
        EXPECT_GE(gauge.progress(), 0);
        EXPECT_LE(gauge.progress(), c.max);
    }
}

TEST_F(GaugeTest, RepaintsAtOnceOnlyWhenThePercentageChanges)
{
    gauge.setMaxValue(300);
    EXPECT_EQ(counter.paints, 0); // still 0 %
    gauge.setProgress(1);         // 0 %: nothing to paint
    EXPECT_EQ(counter.paints, 0);
    gauge.setProgress(3); // 1 %: painted before setProgress returns
    EXPECT_EQ(counter.paints, 1);
    gauge.setProgress(5); // still 1 %
    EXPECT_EQ(counter.paints, 1);
    // 300 of 300 moves the percentage to 100 %, so this is the second repaint.
    gauge.setProgress(300);
    EXPECT_EQ(counter.paints, 2);
}

TEST_F(GaugeTest, LoweringTheMaximumLowersTheProgressAndRepaints)
{
    gauge.setMaxValue(10);
    gauge.setProgress(5);
    counter.paints = 0;
    // Progress 5 is clamped to the new maximum 4. The percentage jumps from 50 to 100, which
    // causes exactly one repaint.
    gauge.setMaxValue(4);
    EXPECT_EQ(gauge.progress(), 4);
    EXPECT_EQ(gauge.percentDone(), 100);
    EXPECT_EQ(counter.paints, 1);
}

TEST_F(GaugeTest, BlueOverWhiteInABlackFrameWithTheTextInverted)
{
    gauge.setMaxValue(5);
    gauge.setProgress(2); // 40 %: inner width 255, 102 pixels blue
    const QImage image = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255), blue = qRgb(0, 0, 255);
    EXPECT_EQ(image.pixel(0, 0), black);
    EXPECT_EQ(image.pixel(256, 21), black);
    EXPECT_EQ(image.pixel(1, 1), blue);
    // 102 blue columns starting at column 1 end at column 102, so column 103 is the first white
    // one.
    EXPECT_EQ(image.pixel(102, 1), blue);
    EXPECT_EQ(image.pixel(103, 1), white);
    EXPECT_EQ(image.pixel(255, 20), white);

    // At 50 % the edge of the fill runs through the text: over the blue it is yellow, over the
    // white black (antialiased: shades between the two colours).
    gauge.setMaxValue(100);
    gauge.setProgress(50);
    const QImage half = gauge.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // 1 + 255 * 50 / 100 = 1 + 127 = 128, so columns 1 to 127 are on the filled side.
    const int edge = 1 + 255 * 50 / 100;
    int yellowish = 0, dark = 0;
    for (int y = 1; y < 21; ++y) {
        for (int x = 1; x < 256; ++x) {
            const QColor c = half.pixelColor(x, y);
            if (x < edge) { // blue to yellow: red and green go together, blue goes the other way
                EXPECT_NEAR(c.red(), c.green(), 2) << x << "," << y;
                EXPECT_NEAR(c.red() + c.blue(), 255, 2) << x << "," << y;
                yellowish += c.red() > 200;
            } else { // white to black: grey
                EXPECT_NEAR(c.red(), c.green(), 2) << x << "," << y;
                EXPECT_NEAR(c.green(), c.blue(), 2) << x << "," << y;
                dark += c.red() < 100;
            }
        }
    }
    // The small thresholds only require that some text pixels are present on each side, whatever
    // the font draws.
    EXPECT_GT(yellowish, 5);
    EXPECT_GT(dark, 5);
}

} // namespace
} // namespace quorvant
