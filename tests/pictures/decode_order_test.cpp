// SPDX-License-Identifier: GPL-3.0-or-later
// The two orders of background decoding: which waiting picture a free worker takes (view
// order), and when a decode's error may be told (the order of the pictures, as if each were
// decoded in turn when first drawn).

#include "pictures/report_order.h"
#include "pictures/view_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

namespace quorvant {

void PrintTo(const ViewOrderKey &key, std::ostream *os)
{
    *os << "{band " << key.band << ", distance " << key.distance << ", position " << key.position
        << "}";
}

namespace {

// The visible part spans [100, 500) of a grid whose rows are 105 apart and 100 high.
TEST(ViewOrder, InViewFirstThenAheadOfTheScrollingThenBehindNearestFirst)
{
    const struct
    {
        const char *name;
        int top, bottom, direction;
        ViewOrderKey key;
    } cases[] = {
        {"inside", 210, 310, +1, {ViewOrderKey::InView, 0, 7}},
        {"cut_by_the_top_edge", 50, 150, +1, {ViewOrderKey::InView, 0, 7}},
        {"cut_by_the_bottom_edge", 420, 520, -1, {ViewOrderKey::InView, 0, 7}},
        {"just_below_scrolling_down", 500, 600, +1, {ViewOrderKey::Ahead, 0, 7}},
        {"further_below_scrolling_down", 605, 705, +1, {ViewOrderKey::Ahead, 105, 7}},
        {"above_scrolling_down", -5, 95, +1, {ViewOrderKey::Behind, 5, 7}},
        {"just_above_scrolling_up", 0, 100, -1, {ViewOrderKey::Ahead, 0, 7}},
        {"below_scrolling_up", 605, 705, -1, {ViewOrderKey::Behind, 105, 7}},
        // Before any scrolling the grid is read downwards.
        {"below_never_scrolled", 700, 800, 0, {ViewOrderKey::Ahead, 200, 7}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(viewOrderKey(c.top, c.bottom, 100, 500, c.direction, 7), c.key) << c.name;
}

TEST(ViewOrder, KeysSortTheGridAsAWorkerShouldTakeIt)
{
    // Eight rows of one thumbnail, scrolled down to show rows 2 and 3.
    std::vector<ViewOrderKey> keys;
    for (int row = 0; row < 8; ++row)
        keys.push_back(viewOrderKey(row * 105, row * 105 + 100, 210, 420, +1, row));
    std::sort(keys.begin(), keys.end());
    std::vector<long long> order;
    for (const ViewOrderKey &key : keys)
        order.push_back(key.position);
    EXPECT_EQ(order, (std::vector<long long>{2, 3, 4, 5, 6, 7, 1, 0}));
}

using Key = ReportOrder::Key;
using Told = std::vector<std::string>;

TEST(ReportOrder, AnErrorWaitsForTheDrawnPicturesBeforeIt)
{
    ReportOrder order;
    for (int i = 0; i < 4; ++i)
        order.expect({i, std::uint64_t(i)});
    for (int i = 0; i < 3; ++i)
        order.drawn({i, std::uint64_t(i)});

    // 2 fails first: 0 and 1 are drawn and still decoding.
    order.outcome({2, 2}, "two");
    EXPECT_EQ(order.takeReady(), Told{});
    order.outcome({0, 0}, std::nullopt);
    EXPECT_EQ(order.takeReady(), Told{});
    order.outcome({1, 1}, "one");
    EXPECT_EQ(order.takeReady(), (Told{"one", "two"}));
    EXPECT_EQ(order.takeReady(), Told{}); // each once

    // 3 was never drawn: its error waits for its drawing, and holds nothing up meanwhile.
    order.outcome({3, 3}, "three");
    EXPECT_EQ(order.takeReady(), Told{});
    order.drawn({3, 3});
    order.drawn({3, 3});
    EXPECT_EQ(order.takeReady(), Told{"three"});
    // Drawn again after it was told: nothing more.
    order.drawn({3, 3});
    EXPECT_EQ(order.takeReady(), Told{});
}

TEST(ReportOrder, APictureNotDrawnOrForgottenHoldsNothingUp)
{
    ReportOrder order;
    order.expect({0, 0}); // out of view, decoding
    order.expect({1, 1});
    order.expect({2, 2});
    order.drawn({1, 1});
    order.drawn({2, 2});
    order.outcome({2, 2}, "two");
    EXPECT_EQ(order.takeReady(), Told{}); // 1 is drawn and decoding
    order.forget({1, 1});                 // its picture was replaced
    EXPECT_EQ(order.takeReady(), Told{"two"});

    // What comes for a forgotten or cleared key is not told.
    order.outcome({1, 1}, "stale");
    order.drawn({1, 1});
    order.expect({5, 5});
    order.drawn({5, 5});
    order.clear();
    order.outcome({5, 5}, "stale too");
    EXPECT_EQ(order.takeReady(), Told{});
}

TEST(ReportOrder, EqualPlacesGoInTheOrderTheyWereAskedFor)
{
    ReportOrder order;
    order.expect({-1, 9});
    order.expect({-1, 4});
    order.drawn({-1, 9});
    order.drawn({-1, 4});
    order.outcome({-1, 9}, "later");
    order.outcome({-1, 4}, "earlier");
    EXPECT_EQ(order.takeReady(), (Told{"earlier", "later"}));
}

} // namespace
} // namespace quorvant
