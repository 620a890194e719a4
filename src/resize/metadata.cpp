#include "metadata.h"

#include "source_file.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>

#include <unistd.h>

namespace quorvant {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kApp1 = 0xE1;
constexpr int kApp13 = 0xED;
// What a marker segment holds after its length.
constexpr std::size_t kMaxSegmentData = 65533;
constexpr std::string_view kExifSignature{"Exif\0\0", 6};
constexpr std::string_view kXmpSignature{"http://ns.adobe.com/xap/1.0/\0", 29};
constexpr std::string_view kPhotoshopSignature{"Photoshop 3.0\0", 14};
// Where we stop looking for metadata when the first scan has not begun: real photos carry well
// under a megabyte before it, and a file of endless filler segments must not cost more.
constexpr off_t kMaxHeaderBytes = 16 << 20;
// The Photoshop segments gathered for their IPTC: IPTC itself is a few kilobytes, but the same
// block may carry a preview picture of the photo beside it.
constexpr std::size_t kMaxPhotoshopBytes = 4 << 20;

// ---- the source's segments ------------------------------------------------------------------

// The source read from its start in chunks, independently of the decoder reading it too.
class HeaderReader
{
public:
    explicit HeaderReader(int fd) : fd_(fd), buffer_(64 * 1024) {}

    std::optional<std::uint8_t> byte()
    {
        if (next_ == end_ && !fill())
            return std::nullopt;
        return buffer_[next_++];
    }

    bool read(std::uint8_t *out, std::size_t count)
    {
        while (count > 0) {
            if (next_ == end_ && !fill())
                return false;
            const std::size_t n = std::min(count, end_ - next_);
            std::memcpy(out, buffer_.data() + next_, n);
            next_ += n;
            out += n;
            count -= n;
        }
        return true;
    }

    bool skip(std::size_t count)
    {
        while (count > 0) {
            if (next_ == end_ && !fill())
                return false;
            const std::size_t n = std::min(count, end_ - next_);
            next_ += n;
            count -= n;
        }
        return true;
    }

private:
    bool fill()
    {
        if (offset_ >= kMaxHeaderBytes)
            return false;
        ssize_t n;
        do {
            n = ::pread(fd_, buffer_.data(), buffer_.size(), offset_);
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        offset_ += n;
        next_ = 0;
        end_ = static_cast<std::size_t>(n);
        return true;
    }

    int fd_;
    off_t offset_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
};

struct SourceMetadata
{
    std::optional<Bytes> exif; // the TIFF structure after the signature
    std::optional<std::string> xmp;
    Bytes photoshop; // every Photoshop segment's resources, in file order
};

bool startsWith(const Bytes &data, std::string_view prefix)
{
    return data.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The metadata segments before the first scan: the first Exif and the first XMP segment, as
// readers take them, and the Photoshop segments, which readers join.
SourceMetadata readSourceMetadata(int fd)
{
    SourceMetadata found;
    HeaderReader in(fd);
    if (in.byte() != 0xFF || in.byte() != 0xD8)
        return found;
    for (;;) {
        if (in.byte() != 0xFF)
            return found;
        std::optional<std::uint8_t> marker;
        do {
            marker = in.byte();
        } while (marker == 0xFF);
        if (!marker || *marker == 0xD9 || *marker == 0xDA)
            return found;
        if (*marker == 0x01 || (*marker >= 0xD0 && *marker <= 0xD7))
            continue; // no length, no data
        std::uint8_t length[2];
        if (!in.read(length, 2) || length[0] * 256 + length[1] < 2)
            return found;
        const std::size_t size = length[0] * 256u + length[1] - 2u;
        const bool wanted =
            *marker == kApp1 ||
            (*marker == kApp13 && found.photoshop.size() + size <= kMaxPhotoshopBytes);
        if (!wanted) {
            if (!in.skip(size))
                return found;
            continue;
        }
        Bytes data(size);
        if (!in.read(data.data(), size))
            return found;
        if (*marker == kApp1 && startsWith(data, kExifSignature) && !found.exif)
            found.exif.emplace(data.begin() + kExifSignature.size(), data.end());
        else if (*marker == kApp1 && startsWith(data, kXmpSignature) && !found.xmp)
            found.xmp.emplace(data.begin() + kXmpSignature.size(), data.end());
        else if (*marker == kApp13 && startsWith(data, kPhotoshopSignature))
            found.photoshop.insert(found.photoshop.end(),
                                   data.begin() + kPhotoshopSignature.size(), data.end());
    }
}

// ---- Exiv2 ----------------------------------------------------------------------------------

// The XMP toolkit keeps its namespaces in the process; Exiv2 asks that its setup happen once,
// before any thread parses XMP, and its parser and serialiser are not documented as safe on
// several threads at once. XMP packets are a few kilobytes: one at a time costs nothing.
std::recursive_mutex &xmpToolkit()
{
    static std::recursive_mutex mutex;
    static std::once_flag once;
    std::call_once(once, [] {
        // Exiv2 would write its complaints about odd files to standard error itself; what we
        // cannot keep is told through the photo's warning.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(
            [](void *data, bool lock) {
                auto *m = static_cast<std::recursive_mutex *>(data);
                lock ? m->lock() : m->unlock();
            },
            &mutex);
    });
    return mutex;
}

Bytes bytesOf(const Exiv2::DataBuf &buffer)
{
#if EXIV2_TEST_VERSION(0, 28, 0)
    return Bytes(buffer.c_data(), buffer.c_data() + buffer.size());
#else
    return Bytes(buffer.pData_, buffer.pData_ + buffer.size_);
#endif
}

// A block that no longer fits in one segment.
struct TooLarge
{
};

MarkerSegment segmentOf(int marker, std::string_view signature, const std::uint8_t *data,
                        std::size_t size)
{
    if (signature.size() + size > kMaxSegmentData)
        throw TooLarge{};
    MarkerSegment segment{marker, Bytes(signature.begin(), signature.end())};
    segment.data.insert(segment.data.end(), data, data + size);
    return segment;
}

template <typename Data, typename Predicate> void eraseWhere(Data &data, Predicate erased)
{
    for (auto it = data.begin(); it != data.end();)
        it = erased(*it) ? data.erase(it) : std::next(it);
}

void setIfPresent(Exiv2::ExifData &exif, const char *key, int value)
{
    if (exif.findKey(Exiv2::ExifKey(key)) != exif.end())
        exif[key] = static_cast<std::uint32_t>(value);
}

void setIfPresent(Exiv2::XmpData &xmp, const char *key, int value)
{
    if (xmp.findKey(Exiv2::XmpKey(key)) != xmp.end())
        xmp[key] = std::to_string(value);
}

// The Exif rewritten for the output. The output's own pixel size and orientation are always
// written (the orientation unless the pixels keep the source's): they are what a photo library
// reads first.
std::optional<MarkerSegment> exifSegment(const Bytes &tiff, const OutputDescription &output)
{
    Exiv2::ExifData exif;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
    if (order == Exiv2::invalidByteOrder)
        throw std::runtime_error("unreadable");
    Exiv2::ExifThumb(exif).erase();
    // Makers keep pictures of their own in the maker note (Olympus's ThumbnailImage, Nikon's and
    // Sony's PreviewImage, ...): they too show the photo before the resize.
    eraseWhere(exif, [](const Exiv2::Exifdatum &datum) {
        const std::string name = datum.tagName();
        return name.find("Thumbnail") != std::string::npos ||
               name.find("Preview") != std::string::npos;
    });
    if (!output.keepGps) {
        eraseWhere(exif, [](const Exiv2::Exifdatum &datum) {
            return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag";
        });
    }
    if (output.orientation)
        exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(*output.orientation);
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(output.width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(output.height);
    setIfPresent(exif, "Exif.Image.ImageWidth", output.width);
    setIfPresent(exif, "Exif.Image.ImageLength", output.height);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, nullptr, 0, order, exif);
    return segmentOf(kApp1, kExifSignature, blob.data(), blob.size());
}

bool namesGps(const std::string &key)
{
    std::string lower = key;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("gps") != std::string::npos;
}

// The XMP rewritten for the output. Location may sit in several schemas (exif:GPSLatitude,
// Iptc4xmpExt:GPSLatitude, a drone maker's GpsLatitude): every property named for GPS goes.
std::optional<MarkerSegment> xmpSegment(const std::string &source, const OutputDescription &output)
{
    const std::lock_guard lock(xmpToolkit());
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, source) != 0)
        throw std::runtime_error("unreadable");
    eraseWhere(xmp, [&output](const Exiv2::Xmpdatum &datum) {
        return datum.key().starts_with("Xmp.xmp.Thumbnails") ||
               (!output.keepGps && namesGps(datum.key()));
    });
    if (output.orientation)
        setIfPresent(xmp, "Xmp.tiff.Orientation", *output.orientation);
    setIfPresent(xmp, "Xmp.tiff.ImageWidth", output.width);
    setIfPresent(xmp, "Xmp.tiff.ImageLength", output.height);
    setIfPresent(xmp, "Xmp.exif.PixelXDimension", output.width);
    setIfPresent(xmp, "Xmp.exif.PixelYDimension", output.height);
    if (xmp.empty())
        return std::nullopt;
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp) != 0)
        throw std::runtime_error("unwritable");
    return segmentOf(kApp1, kXmpSignature, reinterpret_cast<const std::uint8_t *>(packet.data()),
                     packet.size());
}

// The IPTC alone in a new Photoshop segment: the source's other resources may include a preview
// of the picture before the resize.
std::optional<MarkerSegment> iptcSegment(const Bytes &photoshop)
{
    Bytes records;
    const Exiv2::byte *at = photoshop.data();
    const Exiv2::byte *const end = photoshop.data() + photoshop.size();
    const Exiv2::byte *record = nullptr;
    std::uint32_t headerSize = 0, dataSize = 0;
    // IPTC split over several resources is read joined, as Exiv2 reads a file.
    while (at < end && Exiv2::Photoshop::locateIptcIrb(at, static_cast<long>(end - at), &record,
                                                       &headerSize, &dataSize) == 0) {
        const Exiv2::byte *data = record + headerSize;
        if (dataSize > static_cast<std::size_t>(end - data))
            throw std::runtime_error("unreadable");
        records.insert(records.end(), data, data + dataSize);
        at = data + dataSize + (dataSize & 1);
    }
    if (records.empty())
        return std::nullopt;
    Exiv2::IptcData iptc;
    if (Exiv2::IptcParser::decode(iptc, records.data(),
                                  static_cast<std::uint32_t>(records.size())) != 0)
        throw std::runtime_error("unreadable");
    const Bytes resources = bytesOf(Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc));
    return segmentOf(kApp13, kPhotoshopSignature, resources.data(), resources.size());
}

// Runs one block's rewrite: a segment to write (none when nothing is left to keep), or a line
// for the warning.
template <typename Rewrite> void keep(const char *block, Rewrite rewrite, KeptMetadata &kept)
{
    std::string problem;
    try {
        if (std::optional<MarkerSegment> segment = rewrite())
            kept.segments.push_back(std::move(*segment));
        return;
    } catch (const TooLarge &) {
        problem = "is too large to keep";
    } catch (const std::exception &) {
        // Exiv2's own messages name its internals; the user needs to know which block it was.
        problem = "could not be read";
    }
    if (!kept.warning.empty())
        kept.warning += "; ";
    kept.warning += std::string(block) + " " + problem + ", left out";
}

} // namespace

KeptMetadata keepMetadata(const SourceFile &source, const OutputDescription &output)
{
    const SourceMetadata found = readSourceMetadata(source.fd());
    KeptMetadata kept;
    xmpToolkit(); // Exiv2 set up before its first use, on whichever thread comes first
    if (found.exif)
        keep(
            "Exif", [&] { return exifSegment(*found.exif, output); }, kept);
    if (found.xmp)
        keep(
            "XMP", [&] { return xmpSegment(*found.xmp, output); }, kept);
    if (!found.photoshop.empty())
        keep(
            "IPTC", [&] { return iptcSegment(found.photoshop); }, kept);
    return kept;
}

} // namespace quorvant
