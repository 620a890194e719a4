// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata.h"

#include "base/error.h"
#include "memory_budget.h"
#include "metadata_location.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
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

struct TooLarge
{
};

// ---- bounds ---------------------------------------------------------------------------------

// What reaches Exiv2 is bounded so that none of its calls takes more than a few hundredths of a
// second (its IPTC and XMP readers take time that grows with the square of the entries) and a
// stop is acted on soon. Real photos carry a few hundred IPTC datasets and XMP properties at
// most; a block beyond these is left out with a warning.
constexpr std::size_t kMaxIptcDatasets = 2000;
constexpr std::size_t kMaxXmpNodes = 1500; // XML elements and attributes
// Exif is one segment at most, but a maker note's arrays become an entry for each element.
constexpr std::size_t kMaxExifEntries = 5000;

// What Exiv2 holds while it works on a block, for the memory budget: about a kilobyte for each
// entry it makes (key, value and list node), measured, beside copies of the block's bytes. A
// maker note may make an entry of every two bytes of Exif.
constexpr std::size_t kWorkPerEntry = 1024;
constexpr std::size_t kWorkPerExifByte = kWorkPerEntry / 2 + 8;
constexpr std::size_t kWorkPerByte = 8;

// The IPTC datasets in `records`, walked as Exiv2 walks them (a byte that starts no dataset is
// skipped); counting ends at `limit` + 1.
std::size_t iptcDatasetCount(const Bytes &records, std::size_t limit)
{
    std::size_t count = 0;
    std::size_t at = 0;
    while (at + 5 <= records.size() && count <= limit) {
        if (records[at] != 0x1C) {
            ++at;
            continue;
        }
        ++count;
        std::size_t length = records[at + 3] * 256u + records[at + 4];
        at += 5;
        if (length & 0x8000) { // an extended dataset: the length's own size, then the length
            const std::size_t sizeOfLength = length & 0x7FFF;
            if (sizeOfLength > 4 || at + sizeOfLength > records.size())
                break;
            length = 0;
            for (std::size_t i = 0; i < sizeOfLength; ++i)
                length = length * 256 + records[at + i];
            at += sizeOfLength;
        }
        at += std::min(length, records.size() - at);
    }
    return count;
}

// An upper bound on the properties an XMP packet makes: its start tags and its attributes
// (a name, `=` and a quote); counting ends at `limit` + 1.
std::size_t xmpNodeCount(std::string_view packet, std::size_t limit)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < packet.size() && count <= limit; ++i) {
        const char c = packet[i];
        if (c == '<' && std::isalpha(static_cast<unsigned char>(packet[i + 1])))
            ++count;
        else if (c == '=') {
            std::size_t next = i + 1;
            while (next < packet.size() && std::isspace(static_cast<unsigned char>(packet[next])))
                ++next;
            if (next < packet.size() && (packet[next] == '"' || packet[next] == '\''))
                ++count;
        }
    }
    return count;
}

// ---- what goes --------------------------------------------------------------------------

bool containsJpeg(const std::uint8_t *data, std::size_t size)
{
    static constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF};
    return std::search(data, data + size, std::begin(kStart), std::end(kStart)) != data + size;
}

// ---- Exiv2 --------------------------------------------------------------------------------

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

// A block's rewrite: the output's description, and where Exiv2's work takes its memory and
// which stop it answers.
struct MetadataWork
{
    const OutputDescription &output;
    MemoryBudget &budget;
    const std::stop_token &stop;
};

// Memory taken from the budget for one block's work with Exiv2, given back when it is done.
class Reservation
{
public:
    explicit Reservation(const MetadataWork &work) : work_(work) {}
    Reservation(const Reservation &) = delete;
    Reservation &operator=(const Reservation &) = delete;
    ~Reservation() { work_.budget.release(bytes_); }

    void take(std::size_t bytes)
    {
        work_.budget.acquire(bytes, work_.stop);
        bytes_ += bytes;
    }

private:
    const MetadataWork &work_;
    std::size_t bytes_ = 0;
};

// The groups of Exif that hold the photo's own pixel data (IFD0 and the Exif IFD) and may only
// lose the tags of a picture; any other group that points at a picture is that picture's
// description and goes whole.
bool mainExifGroup(const std::string &group)
{
    return group == "Image" || group == "Photo";
}

bool picturePointer(const std::string &tagName)
{
    static constexpr std::string_view kPointers[] = {
        "JPEGInterchangeFormat", "JPEGInterchangeFormatLength",
        "StripOffsets",          "StripByteCounts",
        "TileOffsets",           "TileByteCounts"};
    return std::ranges::find(kPointers, tagName) != std::end(kPointers);
}

// A picture inside an entry: a JPEG anywhere in its bytes (makers' previews stored whole, a
// maker note Exiv2 does not know that carries one), or data it points at.
bool holdsPicture(const Exiv2::Exifdatum &datum)
{
    if (datum.sizeDataArea() > 0)
        return true;
    const Exiv2::TypeId type = datum.typeId();
    if (type != Exiv2::undefined && type != Exiv2::unsignedByte && type != Exiv2::signedByte)
        return false;
    Bytes bytes(datum.size());
    datum.copy(bytes.data(), Exiv2::littleEndian);
    return containsJpeg(bytes.data(), bytes.size());
}

// Every picture of the photo before the resize goes, whatever holds it: the Exif thumbnail
// (IFD1), further image IFDs, makers' previews (Nikon's NikonPreview IFD, Olympus's
// ThumbnailImage, Pentax's PreviewOffset, ...) and a Photoshop block with its thumbnail.
void erasePictures(Exiv2::ExifData &exif)
{
    Exiv2::ExifThumb(exif).erase();
    std::set<std::string> pictureGroups;
    for (const Exiv2::Exifdatum &datum : exif)
        if (!mainExifGroup(datum.groupName()) &&
            (picturePointer(datum.tagName()) || datum.sizeDataArea() > 0))
            pictureGroups.insert(datum.groupName());
    eraseWhere(exif, [&pictureGroups](const Exiv2::Exifdatum &datum) {
        const std::string name = datum.tagName();
        return pictureGroups.contains(datum.groupName()) || picturePointer(name) ||
               name.find("Thumbnail") != std::string::npos ||
               name.find("Preview") != std::string::npos ||
               name.find("JpgFromRaw") != std::string::npos || holdsPicture(datum);
    });
}

// The Exif rewritten for the output. The output's own pixel size and orientation are always
// written (the orientation unless the pixels keep the source's): they are what a photo library
// reads first.
std::optional<MarkerSegment> exifSegment(const MetadataBlocks &found, const MetadataWork &work,
                                         Reservation &memory)
{
    // Bounded before Exiv2 sees it, so that its work (and the memory taken for it) is too.
    if (found.exifTooLarge || found.exif->size() > kMaxExifBytes)
        throw TooLarge{};
    const Bytes &tiff = *found.exif;
    const OutputDescription &output = work.output;
    memory.take(tiff.size() * kWorkPerExifByte);
    Exiv2::ExifData exif;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
    if (order == Exiv2::invalidByteOrder)
        throw std::runtime_error("unreadable");
    if (exif.count() > static_cast<long>(kMaxExifEntries))
        throw TooLarge{};
    // IPTC and XMP go in segments of their own, rewritten there; a Photoshop block (common in
    // files that went through Photoshop) would carry them again unrewritten, its thumbnail
    // beside them.
    eraseWhere(exif, [](const Exiv2::Exifdatum &datum) {
        const std::string key = datum.key();
        return key == "Exif.Image.ImageResources" || key == "Exif.Image.IPTCNAA" ||
               key == "Exif.Image.XMLPacket";
    });
    erasePictures(exif);
    if (!output.keepGps) {
        eraseWhere(exif, [](const Exiv2::Exifdatum &datum) {
            return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag" ||
                   namesPosition(datum.tagName());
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

std::string namespaceOf(const std::string &prefix)
{
    try {
        return Exiv2::XmpProperties::ns(prefix);
    } catch (const std::exception &) {
        return {}; // a prefix of the toolkit's own that Exiv2 has no name for
    }
}

// Takes out of a property kept without location what of its value is a position written as
// text: items of an array (a keyword "geo:lat=48.8584"), languages of a text, or the whole
// value. False where nothing is left.
bool somethingLeftBeside(Exiv2::Xmpdatum &datum)
{
    const Exiv2::Value &value = datum.value();
    if (const auto *array = dynamic_cast<const Exiv2::XmpArrayValue *>(&value)) {
        Exiv2::XmpArrayValue left(value.typeId());
        for (decltype(array->count()) i = 0; i < array->count(); ++i)
            if (const std::string item = array->toString(i); !isPositionText(item))
                left.read(item);
        if (left.count() != array->count())
            datum.setValue(&left);
        return left.count() > 0;
    }
    if (const auto *languages = dynamic_cast<const Exiv2::LangAltValue *>(&value)) {
        Exiv2::LangAltValue left;
        for (const auto &[language, text] : languages->value_)
            if (!isPositionText(text))
                left.value_[language] = text;
        if (left.value_.size() != languages->value_.size())
            datum.setValue(&left);
        return !left.value_.empty();
    }
    return !isPositionText(value.toString());
}

// A picture in XMP: the thumbnails of the xmp schema, and any value that is a JPEG or a PNG
// written in base64 (the way XMP carries pictures: a phone's depth map or original image).
bool xmpPicture(const Exiv2::Xmpdatum &datum)
{
    if (datum.key().starts_with("Xmp.xmp.Thumbnails"))
        return true;
    const std::string value = datum.toString();
    const std::size_t start = value.find_first_not_of(" \t\r\n");
    if (start == std::string::npos)
        return false;
    const std::string_view text = std::string_view(value).substr(start);
    return text.starts_with("/9j/") || text.starts_with("iVBORw0KGgo");
}

// The XMP rewritten for the output. Without location, a position may sit in any schema, under
// any name (loc:Lat, a drone maker's GpsLatitude, Darwin Core's dwc:decimalLatitude), or in the
// value of a property meant for text: what is kept is a list of properties that are not
// positions (keptWithoutLocation), less the values that are; place names stay.
std::optional<MarkerSegment> xmpSegment(const std::string &source, const MetadataWork &work,
                                        Reservation &memory)
{
    const OutputDescription &output = work.output;
    if (source.size() > kMaxXmpBytes)
        throw TooLarge{};
    const std::size_t nodes = xmpNodeCount(source, kMaxXmpNodes);
    if (nodes > kMaxXmpNodes)
        throw TooLarge{};
    // Taken before the toolkit: a job never waits for memory while others wait for the toolkit.
    memory.take(nodes * kWorkPerEntry + source.size() * kWorkPerByte);
    const std::lock_guard lock(xmpToolkit());
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, source) != 0)
        throw std::runtime_error("unreadable");
    eraseWhere(xmp, [&output](Exiv2::Xmpdatum &datum) {
        return xmpPicture(datum) ||
               (!output.keepGps &&
                (!keptWithoutLocation(datum.key(), namespaceOf) || !somethingLeftBeside(datum)));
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

// The IPTC records of the Photoshop segments' IPTC resources, joined as Exiv2 joins them when it
// reads a file.
Bytes iptcRecords(const Bytes &photoshop)
{
    Bytes records;
    const Exiv2::byte *at = photoshop.data();
    const Exiv2::byte *const end = photoshop.data() + photoshop.size();
    const Exiv2::byte *record = nullptr;
    std::uint32_t headerSize = 0, dataSize = 0;
    while (at < end && Exiv2::Photoshop::locateIptcIrb(at, static_cast<long>(end - at), &record,
                                                       &headerSize, &dataSize) == 0) {
        const Exiv2::byte *data = record + headerSize;
        if (dataSize > static_cast<std::size_t>(end - data))
            throw std::runtime_error("unreadable");
        records.insert(records.end(), data, data + dataSize);
        at = data + dataSize + (dataSize & 1);
    }
    return records;
}

// The IPTC alone in a new Photoshop segment: the source's other resources may include a preview
// of the picture before the resize (0x040C, 0x0409), and XMP not rewritten. IPTC has a preview
// of its own (ObjectPreviewData, 2:202) and records beyond the envelope and the application's
// that may hold the object itself: they go too.
std::optional<MarkerSegment> iptcSegment(const Bytes &photoshop, const MetadataWork &work,
                                         Reservation &memory)
{
    const Bytes records = iptcRecords(photoshop);
    if (records.empty())
        return std::nullopt;
    const std::size_t datasets = iptcDatasetCount(records, kMaxIptcDatasets);
    if (datasets > kMaxIptcDatasets)
        throw TooLarge{};
    memory.take(datasets * kWorkPerEntry + records.size() * kWorkPerByte);
    Exiv2::IptcData iptc;
    if (Exiv2::IptcParser::decode(iptc, records.data(),
                                  static_cast<std::uint32_t>(records.size())) != 0)
        throw std::runtime_error("unreadable");
    // IPTC has no property of a position, but its texts are XMP's (its keywords dc:subject's,
    // "geo:lat=48.8584" included): those that are positions go as there.
    const bool keepGps = work.output.keepGps;
    eraseWhere(iptc, [keepGps](const Exiv2::Iptcdatum &datum) {
        const bool application = datum.record() == Exiv2::IptcDataSets::application2;
        return (datum.record() != Exiv2::IptcDataSets::envelope && !application) ||
               (application && datum.tag() >= Exiv2::IptcDataSets::PreviewFormat &&
                datum.tag() <= Exiv2::IptcDataSets::Preview) ||
               (application && !keepGps && isPositionText(datum.toString()));
    });
    if (iptc.empty())
        return std::nullopt;
    const Bytes resources = bytesOf(Exiv2::Photoshop::setIptcIrb(nullptr, 0, iptc));
    return segmentOf(kApp13, kPhotoshopSignature, resources.data(), resources.size());
}

// Runs one block's rewrite: a segment to write (none when nothing is left to keep), or a line
// for the warning. A stop is acted on before each block, and no block's work takes long.
template <typename Rewrite>
void keep(const char *block, const MetadataWork &work, Rewrite rewrite, KeptMetadata &kept)
{
    if (work.stop.stop_requested())
        throw StopRequested();
    std::string problem;
    try {
        Reservation memory(work);
        if (std::optional<MarkerSegment> segment = rewrite(memory))
            kept.segments.push_back(std::move(*segment));
        return;
    } catch (const TooLarge &) {
        problem = "is too large to keep";
    } catch (const Error &) {
        throw; // the engine's own: a stop, no memory to be had
    } catch (const std::exception &) {
        // Exiv2's own messages name its internals; the user needs to know which block it was.
        problem = "could not be read";
    }
    if (!kept.warning.empty())
        kept.warning += "; ";
    kept.warning += std::string(block) + " " + problem + ", left out";
}

} // namespace

KeptMetadata keepMetadata(const MetadataBlocks &found, const OutputDescription &output,
                          MemoryBudget *budget, const std::stop_token &stop)
{
    KeptMetadata kept;
    const MetadataWork work{output, budget ? *budget : MemoryBudget::process(), stop};
    xmpToolkit(); // Exiv2 set up before its first use, on whichever thread comes first
    if (found.exif || found.exifTooLarge)
        keep(
            "Exif", work, [&](Reservation &memory) { return exifSegment(found, work, memory); },
            kept);
    if (found.xmp)
        keep(
            "XMP", work, [&](Reservation &memory) { return xmpSegment(*found.xmp, work, memory); },
            kept);
    if (!found.photoshop.empty())
        keep(
            "IPTC", work,
            [&](Reservation &memory) { return iptcSegment(found.photoshop, work, memory); }, kept);
    return kept;
}

} // namespace quorvant
