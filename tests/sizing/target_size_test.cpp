// The target size of each photo of a run at two percentages of its own size.

#include "resize/error.h"
#include "sizing/target_size.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvant {
namespace {

std::string sizeAt(int width, int height, int widthPercent, int heightPercent, int orientation = 1)
{
    JpegHeader header;
    header.width = width;
    header.height = height;
    header.orientation = orientation;
    try {
        const TargetTexts t = targetSizeByPercent(widthPercent, heightPercent)(header);
        return t.width + "x" + t.height;
    } catch (const Error &e) {
        return e.what();
    }
}

TEST(TargetSizeByPercent, EachSideFromThePhotosOwnSizeRoundedUp)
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
        {8, 6, 0, 0, "0x0"}, // left for the engine to refuse as too small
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
TEST(TargetSizeByPercent, APhotoTurnedOnItsSideIsSizedFromItsShownSides)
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
    JpegHeader header;
    header.width = width;
    header.height = height;
    header.orientation = orientation;
    const TargetTexts t = targetSizeToFit(box, shrinkOnly)(header);
    return t.width + "x" + t.height;
}

TEST(TargetSizeToFit, FromTheSizeThePhotoIsShownAt)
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
        {0, 0, 1, {100, 100}, false, "0x0"},            // left for the engine to refuse
    };
    for (const auto &c : cases) {
        EXPECT_EQ(fitted(c.width, c.height, c.orientation, c.box, c.shrinkOnly), c.result)
            << c.width << "x" << c.height << " orientation " << c.orientation
            << (c.shrinkOnly ? " shrink only" : "");
    }
}

} // namespace
} // namespace quorvant
