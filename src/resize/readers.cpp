// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_reader.h"

#include "error.h"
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

struct ReaderFormat
{
    const char *name;
    // Whether a file beginning with `head` (fewer bytes for a shorter file) is of this format.
    bool (*recognises)(std::span<const std::uint8_t> head);
    std::unique_ptr<PictureReader> (*open)(const SourceFile &, const DecodeControl &);
    // For a picture drawn into a box: a reader that may hand out a smaller picture; nullptr
    // where the format offers none.
    std::unique_ptr<PictureReader> (*openForBox)(const SourceFile &, const DecodeControl &, int,
                                                 int) = nullptr;
};

// A start of image marker and the start of the next marker: what every JPEG file begins with.
bool jpegSignature(std::span<const std::uint8_t> head)
{
    return head.size() >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
}

// One row per format, looked at in order. A new format is one reader file and one row here.
const ReaderFormat kReaderFormats[] = {
    {"PNG", isPng, openPng},
    {"WebP", isWebp, openWebp, openWebpForBox},
    {"HEIF", isHeif, openHeif, openHeifForBox},
    // Whatever no reader takes is for the JPEG codec to refuse in its own words.
    {"JPEG", jpegSignature, openJpeg},
};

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

std::unique_ptr<PictureReader> openPictureForBox(const SourceFile &source,
                                                 const DecodeControl &control, int boxWidth,
                                                 int boxHeight)
{
    const std::vector<std::uint8_t> head = headOf(source);
    for (const ReaderFormat &format : kReaderFormats) {
        if (!format.recognises(head))
            continue;
        return format.openForBox ? format.openForBox(source, control, boxWidth, boxHeight)
                                 : format.open(source, control);
    }
    return openJpeg(source, control);
}

bool readsAsJpeg(const SourceFile &source)
{
    const std::vector<std::uint8_t> head = headOf(source);
    for (const ReaderFormat &format : kReaderFormats) {
        if (format.recognises(head))
            return format.open == openJpeg;
    }
    return true;
}

std::unique_ptr<PictureReader> openPicture(const SourceFile &source, const DecodeControl &control)
{
    const std::vector<std::uint8_t> head = headOf(source);
    for (const ReaderFormat &format : kReaderFormats) {
        if (format.recognises(head))
            return format.open(source, control);
    }
    // Whatever no reader takes is for the JPEG codec to refuse in its own words.
    return openJpeg(source, control);
}

bool looksLikePicture(std::span<const std::uint8_t> head)
{
    return std::ranges::any_of(
        kReaderFormats, [&](const ReaderFormat &format) { return format.recognises(head); });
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
