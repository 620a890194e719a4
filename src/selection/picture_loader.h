// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace quorvant {

class Picture;

// The extension of a path as the loader sees it: the text after the path's last "." when no
// "/" follows that dot, without the dot; empty otherwise.
std::string_view pictureExtension(std::string_view path);

// Loads a picture file: the extensions of the formats Quorvant reads (picture_formats.h), in any
// case, are read the way the engine loads a source (the file, then its header only, by
// the reader its content calls for; an empty file is a picture of 0 x 0), and the file is let
// go again; the pixels are decoded when the picture is drawn. The file is read
// as a stream, so little more of it than its header is read. Throws Error: "Unknown picture
// file extension (.<ext>)" for any other extension, as written in the path; the engine's
// "Cannot open file ..." and "JPEG error #<code>".
Picture loadPicture(const std::string &path);

} // namespace quorvant
