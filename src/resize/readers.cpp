#include "picture_reader.h"

#include "heif_reader.h"
#include "jpeg_reader.h"
#include "png_reader.h"
#include "source_file.h"
#include "webp_reader.h"

#include <cerrno>

#include <unistd.h>

namespace quorvant {

namespace {

// Bytes read from a file's start to tell its format.
constexpr std::size_t kSniffBytes = 64;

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

bool anything(std::span<const std::uint8_t>)
{
    return true;
}

// One row per format, looked at in order. A new format is one reader file and one row here.
const ReaderFormat kReaderFormats[] = {
    {"PNG", isPng, openPng},
    {"WebP", isWebp, openWebp, openWebpForBox},
    {"HEIF", isHeif, openHeif, openHeifForBox},
    // Last: whatever no other reader takes is for the JPEG codec to refuse in its own words.
    {"JPEG", anything, openJpeg},
};

std::vector<std::uint8_t> headOf(const SourceFile &source)
{
    std::vector<std::uint8_t> head(kSniffBytes);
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
    return openJpeg(source, control); // not reached: the JPEG row takes anything
}

} // namespace quorvant
