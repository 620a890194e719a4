// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_names.h"

#include "picture_formats.h"

namespace quorvant {

std::string outputFileName(const std::string &sourceName)
{
    const std::size_t dot = sourceName.rfind('.');
    // No dot, or only a leading one as in ".hidden", leaves no extension to judge, so the name
    // stays as it is.
    if (dot == std::string::npos || dot == 0)
        return sourceName;
    const PictureFormat *format = formatOfExtension(std::string_view(sourceName).substr(dot + 1));
    if (!format || format == &jpegFormat())
        return sourceName;
    // The stem and its dot are kept: "photo.png" gives "photo.jpg".
    return sourceName.substr(0, dot + 1) + std::string(jpegFormat().extensions.front());
}

} // namespace quorvant
