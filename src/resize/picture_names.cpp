// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_names.h"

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

template <std::size_t N>
bool oneOf(std::string_view extension, const std::array<std::string_view, N> &names)
{
    return std::ranges::any_of(names,
                               [&](std::string_view e) { return sameLetters(extension, e); });
}

} // namespace

bool isJpegExtension(std::string_view extension)
{
    constexpr std::array<std::string_view, 3> kJpeg = {"jpg", "jpe", "jpeg"};
    return oneOf(extension, kJpeg);
}

bool isOtherPictureExtension(std::string_view extension)
{
    constexpr std::array<std::string_view, 6> kOthers = {"heic", "heif", "hif",
                                                         "avif", "png",  "webp"};
    return oneOf(extension, kOthers);
}

std::string outputFileName(const std::string &sourceName)
{
    const std::size_t dot = sourceName.rfind('.');
    if (dot == std::string::npos || dot == 0 ||
        !isOtherPictureExtension(std::string_view(sourceName).substr(dot + 1)))
        return sourceName;
    return sourceName.substr(0, dot) + ".jpg";
}

} // namespace quorvant
