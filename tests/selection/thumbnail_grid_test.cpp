// SPDX-License-Identifier: GPL-3.0-or-later
// Where the thumbnails of one selection stand, entries without a file included.

#include "selection/thumbnail_grid.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace quorvant {

void PrintTo(const ThumbnailGrid::Place &place, std::ostream *os)
{
    *os << "(" << place.left << ", " << place.top << ")";
}

namespace {

using Places = std::vector<ThumbnailGrid::Place>;

// The places of the entries that get a thumbnail, in list order.
Places layOut(const std::vector<bool> &present)
{
    ThumbnailGrid grid;
    Places places;
    for (std::size_t i = 0; i < present.size(); ++i) {
        if (present[i])
            places.push_back(grid.place(static_cast<int>(i)));
    }
    return places;
}

std::vector<bool> allPresent(int count)
{
    return std::vector<bool>(static_cast<std::size_t>(count), true);
}

TEST(ThumbnailGrid, RowsOfFourFramesWithFivePixelGaps)
{
    EXPECT_EQ(layOut(allPresent(5)), (Places{{0, 0}, {105, 0}, {210, 0}, {315, 0}, {0, 105}}));

    const Places seventeen = layOut(allPresent(17));
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(seventeen[i], (ThumbnailGrid::Place{105 * (i % 4), 105 * (i / 4)})) << i;
    // The fifth row ends at 420 + 100 = 520.
    EXPECT_EQ(seventeen.back().top + ThumbnailGrid::kFrameSize, 520);
}

TEST(ThumbnailGrid, MissingEntriesShiftTheirRow)
{
    const struct
    {
        const char *name;
        std::vector<bool> present;
        Places places;
    } cases[] = {
        // One missing within a row: the row ends one short, the next starts as usual.
        {"second_missing",
         {true, false, true, true, true, true},
         {{0, 0}, {105, 0}, {210, 0}, {0, 105}, {105, 105}}},
        // Missing at a multiple of 4: the row before runs on past the grid's width.
        {"fifth_missing",
         {true, true, true, true, false, true, true, true, true},
         {{0, 0}, {105, 0}, {210, 0}, {315, 0}, {420, 0}, {525, 0}, {630, 0}, {0, 105}}},
        // The very first missing: the rest of its row stands above the top.
        {"first_missing",
         {false, true, true, true, true},
         {{0, -105}, {105, -105}, {210, -105}, {0, 0}}},
        {"none_present", {false, false}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(layOut(c.present), c.places) << c.name;
}

} // namespace
} // namespace quorvant
