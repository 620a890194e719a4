// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_reader.h"

#include <cstdint>
#include <span>

namespace quorvant {

// Whether a file beginning with `head` is a WebP (a RIFF container of form "WEBP").
bool isWebp(std::span<const std::uint8_t> head);

// WebP files through libwebp, lossy and lossless, with or without alpha; an animation gives
// its first frame on its canvas, with a warning. Only the first frame is decoded and held, its
// canvas made around it as rows are read, and a smooth scaler's wish for smaller rows is met by
// libwebp's scaled decode. The colour profile, Exif and XMP come from the container's chunks
// (libwebp's demuxer).
std::unique_ptr<PictureReader> openWebp(const SourceFile &source, const DecodeControl &control);
// The same, for a picture drawn into a box of boxWidth x boxHeight: a picture larger than the
// box comes out at the smallest size of its shape that still fills it.
std::unique_ptr<PictureReader> openWebpForBox(const SourceFile &source,
                                              const DecodeControl &control, int boxWidth,
                                              int boxHeight);

} // namespace quorvant
