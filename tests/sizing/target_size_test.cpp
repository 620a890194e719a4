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
        const TargetTexts t = TargetSizeByPercent(widthPercent, heightPercent)(header);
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
