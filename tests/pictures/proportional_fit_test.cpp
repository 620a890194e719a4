// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/proportional_fit.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quorvant {

void PrintTo(const FitRect &r, std::ostream *os)
{
    *os << "left " << r.left << ", top " << r.top << ", " << r.width << " x " << r.height;
}

namespace {

struct FitCase
{
    int pictureWidth, pictureHeight;
    int boxWidth, boxHeight;
    FitRect expected;
};

// The preview's box is 473 x 441, a thumbnail's 98 x 98.
const FitCase kFitCases[] = {
    // Landscape 4:3, whatever its size: scaled down or up to the box's width.
    {1600, 1200, 473, 441, {0, 43, 473, 354}},
    {640, 480, 473, 441, {0, 43, 473, 354}},
    {200, 150, 473, 441, {0, 43, 473, 354}},
    {1200, 1600, 473, 441, {71, 0, 330, 441}},
    {1000, 1000, 473, 441, {16, 0, 441, 441}},
    {1, 1, 473, 441, {16, 0, 441, 441}},
    {2000, 1000, 473, 441, {0, 102, 473, 236}},
    {500, 480, 473, 441, {7, 0, 459, 441}},
    // 441 times the double nearest 1/3 lies just below 147 in extended precision.
    {1, 3, 473, 441, {163, 0, 146, 441}},
    // Too thin to show: nothing is drawn.
    {5000, 10, 473, 441, {0, 220, 473, 0}},
    {10, 5000, 473, 441, {236, 0, 0, 441}},
    // A picture without pixels gets the whole box.
    {0, 0, 473, 441, {0, 0, 473, 441}},
    {0, 1200, 473, 441, {0, 0, 473, 441}},
    {1600, 0, 98, 98, {0, 0, 98, 98}},
    // Thumbnails: bands of 12 pixels above and 13 below a 4:3 picture.
    {1600, 1200, 98, 98, {0, 12, 98, 73}},
    {1200, 1600, 98, 98, {12, 0, 73, 98}},
    {3000, 3000, 98, 98, {0, 0, 98, 98}},
    {17, 17, 98, 98, {0, 0, 98, 98}},
    // Wider than high but too high for the box at its width: the height rules.
    {500, 480, 473, 300, {80, 0, 312, 300}},
    // Higher than wide but too wide at the box's height: the width rules.
    {480, 500, 300, 473, {0, 80, 300, 312}},
    // The largest sizes a JPEG header can state.
    {65535, 1, 473, 441, {0, 220, 473, 0}},
    {65535, 65535, 98, 98, {0, 0, 98, 98}},
};

class ProportionalFitTest : public ::testing::TestWithParam<FitCase>
{
};

TEST_P(ProportionalFitTest, GivesTheRectangleOfTheTable)
{
    const FitCase &c = GetParam();
    EXPECT_EQ(proportionalFit(c.pictureWidth, c.pictureHeight, c.boxWidth, c.boxHeight),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(Boxes, ProportionalFitTest, ::testing::ValuesIn(kFitCases),
                         [](const auto &info) {
                             const FitCase &c = info.param;
                             return std::to_string(c.pictureWidth) + "x" +
                                    std::to_string(c.pictureHeight) + "_in_" +
                                    std::to_string(c.boxWidth) + "x" + std::to_string(c.boxHeight);
                         });

} // namespace
} // namespace quorvant
