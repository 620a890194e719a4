#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvant {

class Picture;

// The extension of a path as the loader sees it: the text after the path's last "." when no
// "/" follows that dot, without the dot; empty otherwise.
std::string_view pictureExtension(std::string_view path);

// Loads a picture file: "jpg", "jpe" and "jpeg" in any case are read as JPEG the way the engine
// loads a source (the file, then its header only; an empty file is a picture of 0 x 0), and
// the bytes are let go again; the pixels are decoded when the picture is drawn. Of a file whose
// markers are in order only the part before the first scan is read, which gives the same
// header. Throws Error: "Unknown picture file extension (.<ext>)" for any other extension, as
// written in the path; the engine's "Cannot open file ..." and "JPEG error #<code>".
Picture loadPicture(const std::string &path);

// Where a JPEG file's header ends: the end of its first scan header, found by walking the
// segments from the start of image with their lengths. No length when the bytes end before it
// (needMore) or the file is not laid out so (stray bytes, markers out of place).
struct JpegHeaderLength
{
    std::optional<std::size_t> length;
    bool needMore = false;
};
JpegHeaderLength jpegHeaderLength(std::span<const std::uint8_t> bytes);

} // namespace quorvant
