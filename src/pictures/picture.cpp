// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture.h"

#include "resize/nearest.h"

#include <algorithm>
#include <utility>

namespace quorvant {

namespace {

// One empty BoxPixels shared by every picture, so currentPixels can return a reference even when
// there is nothing to draw.
const BoxPixels kNothing;

} // namespace

// Only a file of several scans counts its coefficient bytes; any other file estimates 0 for its
// decode, so the pool budget never holds it back.
Picture::Picture(std::string path, const JpegHeader &header)
    : path_(std::move(path)), width_(header.displayedWidth()), height_(header.displayedHeight()),
      coefficientBytes_(header.multipleScans ? header.coefficientBytes : 0)
{
}

std::size_t Picture::decodeMemory() const
{
    return coefficientBytes_;
}

bool Picture::needsDecode(int boxWidth, int boxHeight) const
{
    const bool sameBox = boxWidth == boxWidth_ && boxHeight == boxHeight_;
    // A first look, or a complete decode made for another box, still needs a decode; only a
    // complete one for this very box does not.
    return !path_.empty() && !failed_ && !(complete_ && sameBox);
}

BoxRequest Picture::request(int boxWidth, int boxHeight, bool thumbnail) const
{
    return {path_, std::max(boxWidth, 0), std::max(boxHeight, 0), thumbnail};
}

void Picture::accept(BoxDecode decode)
{
    if (path_.empty() || failed_)
        return; // a failed picture keeps what it had
    // The box is the one the decode was made for, which currentPixels and hasPixels compare with.
    boxWidth_ = decode.boxWidth;
    boxHeight_ = decode.boxHeight;
    pixels_ = std::move(decode.pixels);
    complete_ = decode.complete;
    // The file as it was read now is what is shown, and its size becomes the picture's.
    width_ = decode.width;
    height_ = decode.height;
    // An error counts as complete and failed, so needsDecode turns false for every box and
    // currentPixels resamples the rows kept.
    if (decode.error) {
        failed_ = true;
        complete_ = true;
    }
}

const BoxPixels &Picture::currentPixels(int boxWidth, int boxHeight)
{
    // Negative sizes are clamped as in request(), so both compare the same box.
    boxWidth = std::max(boxWidth, 0);
    boxHeight = std::max(boxHeight, 0);
    if (path_.empty())
        return kNothing;
    if (boxWidth == boxWidth_ && boxHeight == boxHeight_)
        return pixels_;
    if (!failed_)
        return kNothing; // not decoded for this box yet
    // After this the stored box is the asked one, so the next call for it returns the stored
    // pixels without sampling again.
    resampleInto(boxWidth, boxHeight);
    return pixels_;
}

bool Picture::hasPixels(int boxWidth, int boxHeight) const
{
    return boxWidth == boxWidth_ && boxHeight == boxHeight_ && pixels_.rowsShown > 0;
}

// A failed picture is never decoded again: another box gets the rows it kept.
void Picture::resampleInto(int boxWidth, int boxHeight)
{
    // The kept rows are moved out first because blankPixels replaces pixels_ below.
    const BoxPixels kept = std::move(pixels_);
    boxWidth_ = boxWidth;
    boxHeight_ = boxHeight;
    pixels_ = blankPixels(width_, height_, boxWidth, boxHeight);
    if (pixels_.isEmpty() || kept.isEmpty())
        return;
    const std::vector<int> rows = nearestIndices(kept.rect.height, pixels_.rect.height);
    const std::vector<int> columns = nearestIndices(kept.rect.width, pixels_.rect.width);
    for (int row : rows) {
        // Copying stops at the first sampled row the failed decode never filled; rowsShown counts
        // only the rows copied.
        if (row >= kept.rowsShown)
            break;
        const std::uint8_t *from =
            kept.rgb.data() + static_cast<std::size_t>(row) * kept.bytesPerLine();
        std::uint8_t *to = pixels_.rgb.data() +
                           static_cast<std::size_t>(pixels_.rowsShown) * pixels_.bytesPerLine();
        for (int column : columns) {
            // Three bytes a pixel, matching the RGB888 image the view draws.
            std::copy_n(from + static_cast<std::size_t>(column) * 3, 3, to);
            to += 3;
        }
        ++pixels_.rowsShown;
    }
}

} // namespace quorvant
