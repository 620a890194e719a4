// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quorvant {

// Where a picture is drawn within its box, in the box's pixels.
struct FitRect
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const FitRect &, const FitRect &) = default;
};

// The largest rectangle of the picture's proportions that fits the box, centred (an odd pixel
// left over goes to the right or bottom margin). Pictures are scaled up as well as down; a
// picture without pixels gets the whole box. The arithmetic is that of an extended-precision
// float unit and truncates, so a size that is whole in exact arithmetic can come out a pixel
// short: a 1 x 3 picture in a 473 x 441 box is 146 pixels wide, not 147.
FitRect proportionalFit(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

} // namespace quorvant
