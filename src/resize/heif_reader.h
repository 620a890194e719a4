// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_reader.h"

#include <cstdint>
#include <span>

namespace quorvant {

// Whether a file beginning with `head` is a HEIF (HEIC or AVIF among them): an ISO media
// file whose "ftyp" box names a brand of still pictures.
bool isHeif(std::span<const std::uint8_t> head);

// HEIC, HEIF and AVIF files through libheif: the primary image, with the rotation, mirror and
// crop the container gives it (its orientation: an Exif orientation beside them is ignored),
// high bit depths rounded to 8 bits, alpha laid over white. libheif's security limits stay on.
std::unique_ptr<PictureReader> openHeif(const SourceFile &source, const DecodeControl &control);
// The same, for a picture drawn into a box of boxWidth x boxHeight: the smallest thumbnail the
// file holds that still fills the box is decoded in place of the picture (facts() stay the
// picture's; the rows are the thumbnail's).
std::unique_ptr<PictureReader> openHeifForBox(const SourceFile &source,
                                              const DecodeControl &control, int boxWidth,
                                              int boxHeight);

} // namespace quorvant
