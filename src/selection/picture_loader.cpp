#include "picture_loader.h"

#include "picture.h"

#include "resize/error.h"
#include "resize/jpeg_codec.h"
#include "resize/source_file.h"

#include <algorithm>
#include <array>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

// The header of real photos lies in their first few kilobytes, or after camera data of a few
// hundred; past this the whole file is read as before.
constexpr std::size_t kFirstRead = 64 * 1024;
constexpr std::size_t kMostHeader = 4 * 1024 * 1024;

// The beginning of a regular file, read in growing pieces for as long as `more` asks for more
// bytes (giving how many it wants in all). Nothing when the file cannot be read so or its
// header is not found: the whole-file read then does it, and tells what is wrong.
class FileStart
{
public:
    explicit FileStart(const std::string &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
        struct stat st;
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode))
            size_ = static_cast<std::size_t>(st.st_size);
    }
    ~FileStart()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileStart(const FileStart &) = delete;
    FileStart &operator=(const FileStart &) = delete;

    std::size_t fileSize() const { return size_; }

    // The first `count` bytes, or nothing when the file does not hold them.
    const std::vector<std::uint8_t> *first(std::size_t count)
    {
        if (size_ == 0 || count > size_)
            return nullptr;
        while (bytes_.size() < count) {
            const std::size_t have = bytes_.size();
            bytes_.resize(std::min(size_, std::max(count, have + kFirstRead)));
            const ssize_t n =
                ::pread(fd_, bytes_.data() + have, bytes_.size() - have, static_cast<off_t>(have));
            if (n <= 0)
                return nullptr;
            bytes_.resize(have + static_cast<std::size_t>(n));
        }
        return &bytes_;
    }

private:
    int fd_;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> bytes_;
};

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

// The header when the file's markers up to its first scan can be walked the way the codec
// walks them, read from those bytes alone: the codec then sees exactly what it would see in
// the whole file. Anything unusual, or a codec error, is left to the whole-file read.
std::optional<JpegHeader> headerFromStart(FileStart &file)
{
    std::optional<std::size_t> length;
    for (std::size_t want = kFirstRead; !length; want *= 2) {
        const std::vector<std::uint8_t> *bytes = file.first(std::min(want, file.fileSize()));
        if (!bytes)
            return std::nullopt;
        const JpegHeaderLength found = jpegHeaderLength(*bytes);
        if (found.length)
            length = found.length;
        else if (!found.needMore || want >= kMostHeader || bytes->size() == file.fileSize())
            return std::nullopt;
    }
    const std::vector<std::uint8_t> *bytes = file.first(*length);
    if (!bytes)
        return std::nullopt;
    try {
        return JpegDecoder(std::span(bytes->data(), *length)).header();
    } catch (const Error &) {
        return std::nullopt;
    }
}

} // namespace

JpegHeaderLength jpegHeaderLength(std::span<const std::uint8_t> bytes)
{
    const auto need = [] { return JpegHeaderLength{std::nullopt, true}; };
    if (bytes.size() < 2)
        return need();
    if (bytes[0] != 0xFF || bytes[1] != 0xD8)
        return {};
    std::size_t at = 2;
    for (;;) {
        if (at >= bytes.size())
            return need();
        if (bytes[at] != 0xFF)
            return {}; // stray bytes between segments
        while (at < bytes.size() && bytes[at] == 0xFF)
            ++at; // fill bytes
        if (at >= bytes.size())
            return need();
        const std::uint8_t marker = bytes[at];
        // Markers without a length have no place before the first scan.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9))
            return {};
        if (at + 3 > bytes.size())
            return need();
        const std::size_t length = std::size_t(bytes[at + 1]) << 8 | bytes[at + 2];
        if (length < 2)
            return {};
        const std::size_t end = at + 1 + length;
        if (marker == 0xDA)
            return {end, false};
        at = end;
    }
}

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

    // Only what comes before the first scan is read where that can be told, and the bytes go
    // when this returns: a grid of photos holds no more than their headers until it is drawn,
    // and building it reads little of each file.
    {
        FileStart start(path);
        if (const std::optional<JpegHeader> header = headerFromStart(start))
            return Picture(path, *header, start.fileSize());
    }
    const FileBytes bytes = ReadWholeFile(path);
    JpegHeader header;
    if (bytes.size() > 0)
        header = JpegDecoder(bytes.bytes()).header();
    return Picture(path, header, bytes.size());
}

} // namespace quorvant
