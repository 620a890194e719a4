// SPDX-License-Identifier: GPL-3.0-or-later
#include "proportional_fit.h"

namespace quorvant {

namespace {

// The ratio is held as a double, but multiplied and divided with a 64-bit mantissa before the
// truncation: long double is the x87 extended format on x86-64, which is what gives the sizes
// their exact pixel (441 x double(1/3) is just below 147 there, and rounds up to it in double).
long long truncated(long double value)
{
    return static_cast<long long>(value);
}

} // namespace

FitRect proportionalFit(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight)
{
    if (pictureWidth == 0 || pictureHeight == 0)
        return {0, 0, boxWidth, boxHeight};

    const double ratio = static_cast<double>(pictureWidth) / pictureHeight;
    const long double r = ratio;
    long long width = 0;
    long long height = 0;
    if (pictureHeight < pictureWidth) {
        width = boxWidth;
        height = truncated(boxWidth / r);
        if (height > boxHeight) {
            height = boxHeight;
            width = truncated(boxHeight * r);
        }
    } else {
        height = boxHeight;
        width = truncated(boxHeight * r);
        if (width > boxWidth) {
            width = boxWidth;
            height = truncated(boxWidth / r);
        }
    }
    // Both now lie between 0 and their box side, so they fit an int again.
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    return {(boxWidth - w) / 2, (boxHeight - h) / 2, w, h};
}

} // namespace quorvant
