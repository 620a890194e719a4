// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace quorvant {

// The file name extensions (without the dot, in any case) of the pictures Quorvant reads: what
// the file dialogs offer and the window's loader takes. Which reader reads a file is decided
// by its content, never by these.
bool isJpegExtension(std::string_view extension);
// HEIC, HEIF, AVIF, PNG and WebP.
bool isOtherPictureExtension(std::string_view extension);

// The name an output takes from its source's file name: the same, or, for a picture of another
// format than JPEG (by its extension), with that extension replaced by ".jpg": the output is a
// JPEG, and a viewer that trusts the name must not take it for anything else.
std::string outputFileName(const std::string &sourceName);

} // namespace quorvant
