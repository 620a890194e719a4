#include "picture_loader.h"

#include "pictures/picture.h"

#include "resize/error.h"
#include "resize/jpeg_codec.h"
#include "resize/source_file.h"

#include <algorithm>
#include <array>

namespace quorvant {

namespace {

bool sameLetters(std::string_view a, std::string_view b)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

bool isJpegExtension(std::string_view extension)
{
    constexpr std::array<std::string_view, 3> kJpeg = {"jpg", "jpe", "jpeg"};
    return std::ranges::any_of(kJpeg,
                               [&](std::string_view e) { return sameLetters(extension, e); });
}

} // namespace

std::string_view pictureExtension(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos)
        return {};
    return path.substr(dot + 1);
}

Picture loadPicture(const std::string &path)
{
    const std::string_view extension = pictureExtension(path);
    if (!isJpegExtension(extension))
        throw Error("Unknown picture file extension (." + std::string(extension) + ")");

    // Only the header is read, as a stream: the first drawing reads the file again, so a grid
    // of photos holds no more than its headers until it is drawn, and building it reads little
    // of each file.
    const SourceFile source(path);
    JpegHeader header;
    if (!source.empty())
        header = JpegDecoder(source).header();
    return Picture(path, header);
}

} // namespace quorvant
