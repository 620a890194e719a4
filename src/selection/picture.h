#pragma once

#include "proportional_fit.h"

#include "resize/jpeg_codec.h"

#include <cstdint>
#include <optional>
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
    // decoding failed and the rows are black.
    int rowsShown = 0;

    int bytesPerLine() const { return rect.width * 3; }
    bool isEmpty() const { return rect.width == 0 || rect.height == 0; }
};

// A JPEG picture as the window shows it: its size comes from the file's header when it is
// loaded, and its pixels are decoded at the first drawing, sampled straight into the box it is
// drawn in. It keeps neither the file's bytes nor a raster of the file's full size, so a grid of
// large photos costs only the pixels of its boxes.
class Picture
{
public:
    // No picture: 0 x 0, draws nothing.
    Picture() = default;
    // A loaded file (see loadPicture): `header` was read from the file at `path`.
    Picture(std::string path, const JpegHeader &header);

    // The picture's size: its header's when loaded; from the first drawing on, that of the
    // decoded raster (the file as it was read again then), which is 0 x 0 when the decode failed
    // before its first row.
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string &path() const { return path_; }

    // The pixels for a box of this size, by the proportional fit. The first call decodes: the
    // file is read again, decoded at full size with the engine's settings and sampled by nearest
    // neighbour into the fitted rectangle. Never throws: an error is kept for takeDecodeError,
    // the rows decoded before it stay, and the file is never decoded again. Later calls with the
    // same box return the same pixels. Another box size decodes again after a good decode, and
    // after a failed one samples the pixels that were kept.
    const BoxPixels &pixelsForBox(int boxWidth, int boxHeight);

    // The error message of the decode at the first drawing, handed out once; nothing otherwise.
    std::optional<std::string> takeDecodeError();

private:
    void decodeInto(int boxWidth, int boxHeight);
    void resampleInto(int boxWidth, int boxHeight);
    void fail(const std::string &message, bool rowsDecoded);

    std::string path_; // empty: no picture
    int width_ = 0;
    int height_ = 0;
    bool decoded_ = false;
    bool failed_ = false;
    int boxWidth_ = 0;
    int boxHeight_ = 0;
    BoxPixels pixels_;
    std::optional<std::string> decodeError_;
};

} // namespace quorvant
