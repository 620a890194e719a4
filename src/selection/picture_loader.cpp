// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_loader.h"

#include "pictures/picture.h"

#include "base/error.h"
#include "resize/jpeg_codec.h"
#include "resize/picture_formats.h"
#include "resize/source_file.h"

namespace quorvant {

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
    if (!formatOfExtension(extension))
        throw Error("Unknown picture file extension (." + std::string(extension) + ")");

    // Only the header is read, as a stream: the first drawing reads the file again, so a grid
    // of photos holds no more than its headers until it is drawn, and building it reads little
    // of each file.
    const SourceFile source(path);
    JpegHeader header;
    if (source.empty())
        return Picture(path, header);
    const PictureFormat &format = formatOf(source);
    if (format.displayDecodesAsJpeg)
        return Picture(path, JpegDecoder(source).header());
    // Its facts in the terms the window keeps: a picture of one pass.
    const PictureFacts facts = format.open(source, {})->facts();
    header.width = facts.width;
    header.height = facts.height;
    header.orientation = facts.orientation;
    header.components = 3;
    return Picture(path, header);
}

} // namespace quorvant
