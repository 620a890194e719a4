// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_formats.h"

#include "base/error.h"
#include "heif_reader.h"
#include "jpeg_reader.h"
#include "png_reader.h"
#include "source_file.h"
#include "webp_reader.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

// A start of image marker and the start of the next marker: what every JPEG file begins with.
bool jpegSignature(std::span<const std::uint8_t> head)
{
    return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// One row per format, in the order lists of formats show them: a new format is one reader file
// and one row here.
constexpr PictureFormat kPictureFormats[] = {
    {.label = "JPEG",
     .extensions = "jpg jpe jpeg",
     .mimeTypes = "image/jpeg",
     .recognises = jpegSignature,
     .open = openJpeg,
     .displayDecodesAsJpeg = true},
    {.label = "HEIF",
     .extensions = "heic heif hif avif",
     .mimeTypes = "image/heic image/heif image/avif",
     .recognises = isHeif,
     .open = openHeif,
     .openForBox = openHeifForBox},
    {.label = "PNG",
     .extensions = "png",
     .mimeTypes = "image/png",
     .recognises = isPng,
     .open = openPng},
    {.label = "WebP",
     .extensions = "webp",
     .mimeTypes = "image/webp",
     .recognises = isWebp,
     .open = openWebp,
     .openForBox = openWebpForBox},
};
static_assert(kPictureFormats[0].open == openJpeg, "jpegFormat() is the first row");

bool sameLetters(std::string_view a, std::string_view b)
{
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<std::uint8_t> headOf(const SourceFile &source)
{
    std::vector<std::uint8_t> head(kPictureHeadBytes);
    ssize_t n;
    do {
        n = ::pread(source.fd(), head.data(), head.size(), 0);
    } while (n < 0 && errno == EINTR);
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

} // namespace

std::span<const PictureFormat> pictureFormats()
{
    return kPictureFormats;
}

const PictureFormat &jpegFormat()
{
    return kPictureFormats[0];
}

const PictureFormat &formatOf(std::span<const std::uint8_t> head)
{
    // JPEG's reader is the one of last resort, so every other row is asked first: whatever no
    // reader takes is for the JPEG codec to refuse in its own words.
    for (const PictureFormat &format : pictureFormats().subspan(1)) {
        if (format.recognises(head))
            return format;
    }
    return jpegFormat();
}

const PictureFormat &formatOf(const SourceFile &source)
{
    return formatOf(headOf(source));
}

const PictureFormat *formatOfExtension(std::string_view extension)
{
    for (const PictureFormat &format : kPictureFormats) {
        if (std::ranges::any_of(format.extensions,
                                [&](std::string_view e) { return sameLetters(extension, e); }))
            return &format;
    }
    return nullptr;
}

std::unique_ptr<PictureReader> openPicture(const SourceFile &source, const DecodeControl &control)
{
    return formatOf(source).open(source, control);
}

std::unique_ptr<PictureReader> openPictureForBox(const SourceFile &source,
                                                 const DecodeControl &control, int boxWidth,
                                                 int boxHeight)
{
    const PictureFormat &format = formatOf(source);
    return format.openForBox ? format.openForBox(source, control, boxWidth, boxHeight)
                             : format.open(source, control);
}

bool looksLikePicture(std::span<const std::uint8_t> head)
{
    return std::ranges::any_of(
        kPictureFormats, [&](const PictureFormat &format) { return format.recognises(head); });
}

bool isPictureFile(const std::string &path)
{
    // Non-blocking, so that a FIFO that took a picture's place is refused, not waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Error(systemErrorText(errno));
    std::uint8_t head[kPictureHeadBytes];
    struct stat st;
    ssize_t n = -1;
    int err = 0;
    if (::fstat(fd, &st) != 0)
        err = errno;
    else if (S_ISREG(st.st_mode)) {
        do {
            n = ::pread(fd, head, sizeof head, 0);
        } while (n < 0 && errno == EINTR);
        if (n < 0)
            err = errno;
    }
    ::close(fd);
    if (err != 0)
        throw Error(systemErrorText(err));
    return n > 0 && looksLikePicture({head, static_cast<std::size_t>(n)});
}

} // namespace quorvant
