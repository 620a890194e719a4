// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_reader.h"

namespace quorvant {

// JPEG files, through the codec's decoder: the engine's decode (full size, float DCT, fancy
// upsampling, block smoothing, gray quantised to 236 levels).
std::unique_ptr<PictureReader> openJpeg(const SourceFile &source, const DecodeControl &control);

} // namespace quorvant
