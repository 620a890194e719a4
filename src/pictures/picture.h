// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "box_decode.h"

#include "resize/jpeg_codec.h"

#include <cstddef>
#include <optional>
#include <string>

namespace quorvant {

// A JPEG picture as the window shows it: its size comes from the file's header when it is
// loaded, and its pixels from decodes for the box it is drawn in (decodeForBox), made away from
// the window and handed in with accept(). It keeps neither the file's bytes nor a raster of the
// file's full size, so a grid of large photos costs only the pixels of its boxes.
class Picture
{
public:
    // No picture: 0 x 0, draws nothing.
    Picture() = default;
    // A loaded file (see loadPicture): `header` was read from the file at `path`.
    Picture(std::string path, const JpegHeader &header);

    // The picture's size as it is shown, upright by its Exif orientation: its header's when
    // loaded; once a decode has come in, that of the file as that decode read it, which is
    // 0 x 0 when it failed before its first row.
    int width() const { return width_; }
    int height() const { return height_; }
    const std::string &path() const { return path_; }
    // About how many bytes a decode of it takes while it runs beyond a few rows: for a file of
    // several scans the codec's coefficients of the whole picture (the file itself is read as
    // a stream, a chunk at a time).
    std::size_t decodeMemory() const;

    // Whether a box of this size still waits for a decode: it has no complete pixels of its
    // own yet. Never after a decode has failed: a failed picture is not decoded again.
    bool needsDecode(int boxWidth, int boxHeight) const;
    // What to ask for a box of this size.
    BoxRequest request(int boxWidth, int boxHeight, bool thumbnail) const;
    // Takes the outcome of a decode, a first look included: its pixels and the picture's size as
    // read. Its error is the caller's to tell.
    void accept(BoxDecode decode);
    // What there is to draw in a box of this size now: the latest decode's pixels when it was
    // made for this box; after a failure, the rows it kept, sampled into this box; otherwise
    // nothing.
    const BoxPixels &currentPixels(int boxWidth, int boxHeight);
    // Whether a decode for a box of this size has given rows to draw, a first look included.
    bool hasPixels(int boxWidth, int boxHeight) const;

private:
    void resampleInto(int boxWidth, int boxHeight);

    std::string path_; // empty: no picture
    int width_ = 0;
    int height_ = 0;
    std::size_t coefficientBytes_ = 0; // held by a decode of a multiple-scan file
    bool failed_ = false;
    bool complete_ = false;
    int boxWidth_ = 0;
    int boxHeight_ = 0;
    BoxPixels pixels_;
};

} // namespace quorvant
