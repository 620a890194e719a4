// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>

namespace quorvant {

// How soon a picture that waits for its decode should have a worker: the lower, the sooner.
// Pictures in view come first, in list order; then those ahead of the way the user scrolls,
// nearest first; then those behind, nearest first.
struct ViewOrderKey
{
    enum Band { InView, Ahead, Behind };

    Band band = InView;
    // Pixels between the box and the visible part, along the scrolling axis.
    long long distance = 0;
    // The picture's place in its list: the order among equals.
    long long position = 0;

    friend auto operator<=>(const ViewOrderKey &, const ViewOrderKey &) = default;
};

// The key of a box that spans [top, bottom) along the scrolling axis, against the visible part
// [visibleTop, visibleBottom), when the user last scrolled towards larger values (direction > 0,
// and also before any scrolling) or smaller ones (direction < 0).
ViewOrderKey viewOrderKey(int top, int bottom, int visibleTop, int visibleBottom, int direction,
                          long long position);

} // namespace quorvant
