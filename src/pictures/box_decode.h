// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "proportional_fit.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvant {

// A picture drawn into one box: where its fitted rectangle lies, and that rectangle's pixels.
struct BoxPixels
{
    // Within the box. Nothing is drawn when the width or the height is 0.
    FitRect rect;
    // rect.height rows of rect.width pixels, 3 bytes each (red, green, blue), top to bottom.
    std::vector<std::uint8_t> rgb;
    // How many rows from the top show the picture (none when nothing is drawn). Below them the
    // decoding failed and the rows are black. A turned picture shows all its rows once any of
    // it is decoded: what its decoding never reached is black wherever it lies.
    int rowsShown = 0;

    int bytesPerLine() const { return rect.width * 3; }
    bool isEmpty() const { return rect.width == 0 || rect.height == 0; }
};

// The fitted rectangle of a picture of width x height in a box, black, with no row shown yet.
// A picture without pixels draws nothing, anywhere in the box.
BoxPixels blankPixels(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

// One picture file to be drawn into one box.
struct BoxRequest
{
    std::string path;
    int boxWidth = 0;
    int boxHeight = 0;
    // A thumbnail: when a progressive file's first scans already hold enough pixels for the
    // box (the box takes the picture at 1/8 of its size or less), they are all that is read,
    // which is where a thumbnail gains most of its speed; the rest of the file, and any fault
    // in it, goes unread. Otherwise (a preview) the whole file is read, and a progressive file
    // gives a first look from its first scans on the way, when the decode's control takes one.
    bool thumbnail = false;
};

// What a decode for a box gives.
struct BoxDecode
{
    int boxWidth = 0;
    int boxHeight = 0;
    // By the proportional fit of the picture's full size.
    BoxPixels pixels;
    // The picture's size as the file was read this time, as it is shown (sides swapped for a
    // sideways orientation); 0 x 0 when the decode failed before its first row.
    int width = 0;
    int height = 0;
    // The error the decode ended with; the rows decoded before it are in `pixels`.
    std::optional<std::string> error;
    // False for a first look at a progressive file, which the complete decode follows.
    bool complete = true;
};

// How a decode away from the window is steered.
struct BoxDecodeControl
{
    // A request ends the decode at once, and it gives nothing: looked at between batches of
    // rows and steps of a scan, and by the codec itself while it reads or waits for memory.
    std::stop_token stop{};
    // Asked as the stop is, besides it: true ends the decode the same way.
    std::function<bool()> stopRequested{};
    // Takes a first look at a progressive file, drawn from its first scans, before the rest of
    // the file is read (not for a thumbnail). Without it none is made.
    std::function<void(BoxDecode)> firstLook{};
};

// The codec's scale for a picture of width x height drawn into `rect`: the smallest of 1/8, 1/4,
// 1/2 and 1 whose output still has at least the rectangle's pixels each way. Returned as the
// denominator.
int scaleDenomFor(int width, int height, const FitRect &rect);

// Decodes the file at request.path, read afresh, for its box: with the engine's settings at the
// codec's reduced size that still covers the fitted rectangle, then sampled into it by nearest
// neighbour, upright (turned by the photo's Exif orientation). The file's faults come as the
// result's error, never as an exception; nothing when stopped. Safe to run on several threads at
// once.
std::optional<BoxDecode> decodeForBox(const BoxRequest &request,
                                      const BoxDecodeControl &control = {});

} // namespace quorvant
