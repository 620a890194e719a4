// SPDX-License-Identifier: GPL-3.0-or-later
// The target size of each photo of a run at two percentages of its own size.

#include "base/error.h"
#include "base/target_size.h"

#include "size_by.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvant {
namespace {

using test::sizeBy;

// The size a photo stored at width x height is shown at: orientations 5 to 8 turn it on its side.
PixelSize shown(int width, int height, int orientation)
{
    return orientation >= 5 ? PixelSize{height, width} : PixelSize{width, height};
}

std::string sizeAt(int width, int height, int widthPercent, int heightPercent, int orientation = 1)
{
    return sizeBy(TargetRule::percent(widthPercent, heightPercent),
                  shown(width, height, orientation));
}

TEST(TargetRulePercent, EachSideFromThePhotosOwnSizeRoundedUp)
{
    const struct
    {
        int width, height, widthPercent, heightPercent;
        const char *result;
    } cases[] = {
        {6000, 4000, 50, 50, "3000x2000"},
        {1600, 1203, 50, 50, "800x602"}, // 601.5 rounds up
        {64, 48, 33, 33, "22x16"},       // 21.12 and 15.84
        {64, 48, 50, 200, "32x96"},      // the two percentages apart
        {1, 1, 1, 1, "1x1"},
        {8, 6, 0, 0, "Image size too small to process"},
        {5000, 10, 100, 100, "5000x10"},
        {5001, 10, 100, 100, "Image size too large to process"},
        {10, 600, 100, 1000, "Image size too large to process"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sizeAt(c.width, c.height, c.widthPercent, c.heightPercent), c.result)
            << c.width << "x" << c.height << " at " << c.widthPercent << "/" << c.heightPercent;
    }
}

// The percentages name the sides as the photo is shown: a photo stored 6000 x 4000 and turned on
// its side shows 4000 x 6000.
TEST(TargetRulePercent, APhotoTurnedOnItsSideIsSizedFromItsShownSides)
{
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const bool sideways = orientation >= 5;
        EXPECT_EQ(sizeAt(6000, 4000, 50, 25, orientation), sideways ? "2000x1500" : "3000x1000");
        EXPECT_EQ(sizeAt(3000, 1000, 200, 100, orientation),
                  sideways ? "2000x3000" : "Image size too large to process");
    }
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

TEST(FitWithin, LargestSizeOfThePhotosShapeInsideTheBox)
{
    const struct
    {
        PixelSize photo, box, fitted;
    } cases[] = {
        {{4000, 3000}, {1920, 1080}, {1440, 1080}}, // landscape, the height meets the box
        {{4000, 2000}, {1920, 1080}, {1920, 960}},  // wider than the box: the width meets it
        {{3000, 4000}, {1920, 1080}, {810, 1080}},  // portrait
        {{3000, 4000}, {1080, 1920}, {1080, 1440}}, // portrait into a portrait box
        {{500, 500}, {300, 200}, {200, 200}},       // square
        {{500, 500}, {200, 300}, {200, 200}},
        {{1920, 1080}, {1920, 1080}, {1920, 1080}}, // fits exactly
        {{3840, 2160}, {1920, 1080}, {1920, 1080}}, // the same shape
        {{100, 75}, {1920, 1080}, {1440, 1080}},    // small photos grow to the box
        {{1000, 333}, {100, 100}, {100, 34}},       // 33.3 rounds up
        {{1000, 1}, {100, 100}, {100, 1}},          // one pixel thin: never 0
        {{1, 1000}, {100, 100}, {1, 100}},
        {{65500, 1}, {1, 1}, {1, 1}},
        {{1, 1}, {5000, 5000}, {5000, 5000}},
        {{65500, 65500}, {5000, 1}, {1, 1}},
        {{2, 65500}, {5000, 5000}, {1, 5000}}, // 0.15 rounds up to 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.photo.width) + "x" + std::to_string(c.photo.height) +
                     " into " + std::to_string(c.box.width) + "x" + std::to_string(c.box.height));
        const PixelSize fitted = fitWithin(c.photo, c.box);
        EXPECT_EQ(fitted.width, c.fitted.width);
        EXPECT_EQ(fitted.height, c.fitted.height);
    }
}

// Whatever the photo, the result stays inside the box and touches it on one side.
TEST(FitWithin, NeverLeavesTheBox)
{
    for (int w0 = 1; w0 <= 60; ++w0) {
        for (int h0 = 1; h0 <= 60; ++h0) {
            for (const PixelSize box : {PixelSize{7, 5}, PixelSize{5, 7}, PixelSize{13, 13}}) {
                const PixelSize f = fitWithin({w0, h0}, box);
                ASSERT_TRUE(f.width >= 1 && f.height >= 1 && f.width <= box.width &&
                            f.height <= box.height &&
                            (f.width == box.width || f.height == box.height))
                    << w0 << "x" << h0 << " -> " << f.width << "x" << f.height;
            }
        }
    }
}

std::string fitted(int width, int height, int orientation, PixelSize box, bool shrinkOnly)
{
    return sizeBy(TargetRule::fit(box, shrinkOnly), shown(width, height, orientation));
}

TEST(TargetRuleFit, FromTheSizeThePhotoIsShownAt)
{
    const struct
    {
        int width, height, orientation;
        PixelSize box;
        bool shrinkOnly;
        const char *result;
    } cases[] = {
        {4000, 3000, 1, {1920, 1080}, false, "1440x1080"},
        // Stored on its side, shown upright: sized as 3000 x 4000.
        {4000, 3000, 6, {1920, 1080}, false, "810x1080"},
        {4000, 3000, 8, {1080, 1920}, false, "1080x1440"},
        {4000, 3000, 3, {1080, 1920}, false, "1080x810"}, // upside down: still landscape
        // Only a photo larger than the box shrinks.
        {800, 600, 1, {1920, 1080}, false, "1440x1080"},
        {800, 600, 1, {1920, 1080}, true, "800x600"},
        {600, 800, 6, {1920, 1080}, true, "800x600"}, // fits once shown as 800 x 600
        {600, 800, 1, {1920, 700}, true, "525x700"},  // too tall: shrinks
        {1920, 1080, 1, {1920, 1080}, true, "1920x1080"},
        {4000, 3000, 1, {1920, 1080}, true, "1440x1080"},
        {2000, 500, 1, {1920, 1080}, true, "1920x480"}, // fits in height, not in width
        {0, 0, 1, {100, 100}, false, "Image size too small to process"}, // no picture
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fitted(c.width, c.height, c.orientation, c.box, c.shrinkOnly), c.result)
            << c.width << "x" << c.height << " orientation " << c.orientation
            << (c.shrinkOnly ? " shrink only" : "");
    }
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

// Every rule ends in the same checks, in the same order: the width before the height, then the
// raster's pixel count.
TEST(TargetRuleExact, RefusesWhatNoRasterCanBeMadeOf)
{
    const struct
    {
        int width, height;
        const char *result;
    } cases[] = {
        {1, 1, "1x1"},
        {5000, 5000, "5000x5000"},
        {70000, 1, "70000x1"}, // past the codec's limit: the codec says so itself
        {0, 10, "Image size too small to process"},
        {10, 0, "Image size too small to process"},
        {-5, 10, "Image size too small to process"},
        {10, -1, "Image size too small to process"},
        {100000, 100000, "Out of system resources"},
        {31623, 31623, "Out of system resources"}, // just past a billion pixels
        {31622, 31622, "31622x31622"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizeBy(TargetRule::exact(c.width, c.height), {640, 480}), c.result)
            << c.width << "x" << c.height;
}

// The window's two texts: read once, the width first; a width already too small decides before
// the height is read, and a text that is no integer refuses every photo with its own message.
TEST(TargetRuleFromTexts, ReadsTheTwoTextsAsTheWindowDoes)
{
    const struct
    {
        const char *width, *height, *result;
    } cases[] = {
        {"800", "600", "800x600"},
        {" +12", "$10", "12x16"},
        {"x10", "0X7", "16x7"},
        {"abc", "10", "'abc' is not a valid integer value"},
        {"10", "", "'' is not a valid integer value"},
        {"12 ", "10", "'12 ' is not a valid integer value"},
        {"0", "abc", "Image size too small to process"},
        {"-5", "10", "Image size too small to process"},
        {"10", "$FFFFFFFF", "Image size too small to process"},
        {"100000", "100000", "Out of system resources"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sizeBy(targetRuleFromTexts(c.width, c.height), {640, 480}), c.result)
            << "'" << c.width << "' x '" << c.height << "'";
}

TEST(TargetRulePercent, ShrinkOnlyTakesAtMostTheWholePhoto)
{
    EXPECT_EQ(sizeBy(TargetRule::percent(200, 50, true), {640, 480}), "640x240");
    EXPECT_EQ(sizeBy(TargetRule::percent(200, 50, false), {640, 480}), "1280x240");
}

} // namespace
} // namespace quorvant
