// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata_fixture.h"

#include "test_support.h"

#include <exiv2/exiv2.hpp>

namespace quorvant::test {

namespace {

// Raw rather than built through Exiv2's XMP data, so that it can use a schema Exiv2 does not
// know, as drone makers' files do.
constexpr const char *kSampleXmp =
    R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
    R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF)"
    R"( xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
    R"(<rdf:Description rdf:about="")"
    R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"
    R"( xmlns:tiff="http://ns.adobe.com/tiff/1.0/")"
    R"( xmlns:exif="http://ns.adobe.com/exif/1.0/")"
    R"( xmlns:drone-dji="http://www.dji.com/drone-dji/1.0/")"
    R"( tiff:Orientation="6" exif:PixelXDimension="64" exif:PixelYDimension="48")"
    R"( exif:GPSLatitude="59,20.5N" exif:GPSLongitude="18,4.25E")"
    R"( drone-dji:GpsLatitude="59.341" drone-dji:RelativeAltitude="+30.00">)"
    R"(<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Harbour</rdf:li></rdf:Alt></dc:title>)"
    R"(</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";

// A Photoshop image resource: its signature, id, empty name, size and data, padded to even.
void addResource(Bytes &block, int id, const Bytes &data)
{
    // The name is left empty: the two zero bytes after the id are its zero length and the pad that
    // keeps it even.
    const std::string signature = "8BIM";
    block.insert(block.end(), signature.begin(), signature.end());
    block.insert(block.end(),
                 {static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id), 0, 0});
    // The size counts the data without its pad byte.
    const auto size = static_cast<std::uint32_t>(data.size());
    block.insert(block.end(),
                 {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                  static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    block.insert(block.end(), data.begin(), data.end());
    if (data.size() % 2 != 0)
        block.push_back(0);
}

// Keeps every byte of the string, embedded nuls included, so signatures built with an explicit
// length survive.
Bytes bytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

std::string xmpPacket(const std::string &namespaces, const std::string &body)
{
    // `namespaces` is appended right after rdf:about="" and must start with a space; the closing
    // ">" is added here, so an empty body leaves a description carrying only its attributes.
    return R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>)"
           R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF)"
           R"( xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
           R"(<rdf:Description rdf:about="")" +
           namespaces + ">" + body +
           R"(</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
}

// Photoshop's resources of a file that went through it: XMP with the position, its thumbnails
// (a header of 28 bytes, then the JPEG), and IPTC.
Bytes photoshopResources(const Bytes &thumbnail)
{
    const std::string xmp = xmpPacket(R"( xmlns:exif="http://ns.adobe.com/exif/1.0/")",
                                      std::string("<exif:GPSLatitude>") + kHiddenLatitude +
                                          "</exif:GPSLatitude><exif:GPSLongitude>" +
                                          kHiddenLongitude + "</exif:GPSLongitude>");
    // A 28-byte header precedes the JPEG, as the comment above says; the same resource is stored
    // under two ids below.
    Bytes thumbnailResource = {0, 0,  0, 1, 0,    0,    0, 16, 0, 0, 0, 12, 0, 0,
                               0, 48, 0, 0, 0x02, 0x40, 0, 0,  0, 0, 0, 24, 0, 1};
    thumbnailResource.insert(thumbnailResource.end(), thumbnail.begin(), thumbnail.end());
    const Bytes iptc = {0x1C, 2, 120, 0, 7, 'C', 'a', 'p', 't', 'i', 'o', 'n'};
    Bytes block;
    // Order of the block: XMP, the two thumbnail resources, then IPTC.
    addResource(block, 0x0424, bytesOf(xmp));
    addResource(block, 0x040C, thumbnailResource);
    addResource(block, 0x0409, thumbnailResource);
    addResource(block, 0x0404, iptc);
    return block;
}

// The segment `marker` with `data` put right after the file's start marker.
void insertSegment(const std::string &path, int marker, const Bytes &data)
{
    Bytes jpeg = readFile(path);
    // The length counts its own two bytes plus the data and must fit in 16 bits.
    const std::size_t length = data.size() + 2;
    Bytes segment = {0xFF, static_cast<std::uint8_t>(marker),
                     static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    segment.insert(segment.end(), data.begin(), data.end());
    // Offset 2 is just past the start marker, so the segment precedes every other one, and
    // repeated calls put each new segment ahead of the last.
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    writeFile(path, jpeg);
}

} // namespace

void writeWithHidingPlace(const std::string &path, HidingPlace place, const Bytes &picture)
{
    // The picture must be in a format Exiv2 can open; reading its metadata first lets Exiv2 keep
    // what the file already holds before setExifData replaces the Exif.
    writeFile(path, picture);
    const Bytes thumbnail = encodeJpeg(patternRaster(16, 12, 3, 7));
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Model"] = kSampleModel;
    exif["Exif.Photo.DateTimeOriginal"] = kSampleTaken;
    switch (place) {
    case HidingPlace::PhotoshopBlocks: {
        exif["Exif.Image.Make"] = kSampleMake;
        const Bytes resources = photoshopResources(thumbnail);
        // Plain bytes have no byte order, hence invalidByteOrder.
        const Exiv2::DataValue block(resources.data(), static_cast<long>(resources.size()),
                                     Exiv2::invalidByteOrder, Exiv2::unsignedByte);
        // The same resources go both into the Exif tag here and into an APP13 segment below.
        exif.add(Exiv2::ExifKey("Exif.Image.ImageResources"), &block);
        image->setExifData(exif);
        image->writeMetadata();
        // Fourteen bytes so the trailing nul is kept, which a string built from the literal alone
        // would drop.
        const std::string signature("Photoshop 3.0\0", 14);
        Bytes app13 = bytesOf(signature);
        app13.insert(app13.end(), resources.begin(), resources.end());
        // Added by raw bytes after Exiv2 has written the file, so it lands ahead of every segment
        // Exiv2 wrote.
        insertSegment(path, 0xED, app13);
        return;
    }
    case HidingPlace::XmpSchemas: {
        exif["Exif.Image.Make"] = kSampleMake;
        image->setExifData(exif);
        // The same location elements go under both LocationShown and LocationCreated.
        const std::string shown = std::string("<Iptc4xmpExt:City>") + kSampleCity +
                                  "</Iptc4xmpExt:City><Iptc4xmpExt:GPSLatitude>" +
                                  kHiddenLatitude +
                                  "</Iptc4xmpExt:GPSLatitude><Iptc4xmpExt:GPSLongitude>" +
                                  kHiddenLongitude + "</Iptc4xmpExt:GPSLongitude>";
        const std::string latitude = kHiddenLatitude, longitude = kHiddenLongitude;
        // The same position again, in several attribute forms of several schemas.
        const std::string attributes =
            " dwc:decimalLatitude=\"" + latitude + "\" dwc:decimalLongitude=\"" + longitude +
            "\" dwc:verbatimCoordinates=\"" + latitude + " " + longitude +
            "\" dwc:geodeticDatum=\"WGS84\" dwc:coordinateUncertaintyInMeters=\"30\"" +
            " dwc:footprintWKT=\"POINT(" + longitude + " " + latitude + ")\"" +
            " dwc:locality=\"Old town\" photoshop:City=\"" + kSampleCity + "\" geo:lat=\"" +
            latitude + "\"";
        image->setXmpPacket(xmpPacket(
            R"( xmlns:dwc="http://rs.tdwg.org/dwc/terms/")"
            R"( xmlns:Iptc4xmpExt="http://iptc.org/std/Iptc4xmpExt/2008-02-29/")"
            R"( xmlns:geo="http://www.w3.org/2003/01/geo/wgs84_pos#")"
            R"( xmlns:photoshop="http://ns.adobe.com/photoshop/1.0/")" +
                attributes,
            "<Iptc4xmpExt:LocationShown><rdf:Bag><rdf:li rdf:parseType=\"Resource\">" + shown +
                "</rdf:li></rdf:Bag></Iptc4xmpExt:LocationShown>"
                "<Iptc4xmpExt:LocationCreated><rdf:Bag><rdf:li rdf:parseType=\"Resource\">" +
                shown + "</rdf:li></rdf:Bag></Iptc4xmpExt:LocationCreated>"));
        // Exiv2 then writes the packet as given rather than reserialising its XMP data, so schemas
        // it does not know stay in.
        image->writeXmpFromPacket(true);
        image->writeMetadata();
        return;
    }
    case HidingPlace::NikonPreview: {
        // The make gives the maker note its format.
        exif["Exif.Image.Make"] = "NIKON CORPORATION";
        exif["Exif.Nikon3.Quality"] = "FINE";
        exif["Exif.NikonPreview.Compression"] = static_cast<std::uint16_t>(6);
        Exiv2::ULongValue offset;
        // The offset is read as 0 only to give the value one element; the data area carries the
        // thumbnail, which Exiv2 writes out with the tag.
        offset.read("0");
        offset.setDataArea(thumbnail.data(), static_cast<long>(thumbnail.size()));
        exif.add(Exiv2::ExifKey("Exif.NikonPreview.JPEGInterchangeFormat"), &offset);
        exif["Exif.NikonPreview.JPEGInterchangeFormatLength"] =
            static_cast<std::uint32_t>(thumbnail.size());
        image->setExifData(exif);
        image->writeMetadata();
        return;
    }
    }
}

void addSampleMetadata(const std::string &path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    // Only the decoded raster's width and height are used, so the pixel dimensions in Exif match
    // the picture; the file must be a JPEG.
    const auto size = decodeJpeg(readFile(path)).raster;

    Exiv2::ExifData exif;
    exif["Exif.Image.Make"] = kSampleMake;
    exif["Exif.Image.Model"] = kSampleModel;
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(6);
    exif["Exif.Photo.DateTimeOriginal"] = kSampleTaken;
    exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
    exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(size.width);
    exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(size.height);
    exif["Exif.GPSInfo.GPSVersionID"] = "2 2 0 0";
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // Degrees, minutes and seconds as rationals, with the hemisphere in the matching Ref tag.
    exif["Exif.GPSInfo.GPSLatitude"] = "59/1 20/1 30/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "18/1 4/1 15/1";
    const Bytes thumbnail = encodeJpeg(patternRaster(16, 12, 3, 3));
    // ExifThumb edits `exif` in place, so the thumbnail is part of it before setExifData.
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
    // The make above gives the maker note its format.
    exif["Exif.Olympus.Quality"] = static_cast<std::uint16_t>(2);
    const Exiv2::DataValue makersThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
    exif.add(Exiv2::ExifKey("Exif.Olympus.ThumbnailImage"), &makersThumbnail);
    image->setExifData(exif);

    // The raw sample packet is written as is, like the XMP of the hiding places.
    image->setXmpPacket(kSampleXmp);
    image->writeXmpFromPacket(true);

    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Caption"] = kSampleCaption;
    iptc["Iptc.Application2.Keywords"] = "harbour";
    image->setIptcData(iptc);
    // One write stores the Exif, XMP and IPTC set above together.
    image->writeMetadata();
}

namespace {

void appendLittleEndian(Bytes &out, std::uint32_t value, int size)
{
    // Least significant byte first, to match the "II" order of the TIFF header built below.
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Exif whose IFD0 names Canon as the make, tells `orientation` (none for 0) and points at an
// Exif IFD holding a Canon maker note, whose camera settings (tag 1) are an array of `count`
// shorts.
Bytes canonExif(std::size_t count, int orientation)
{
    // One 12-byte IFD entry: tag, type, count, then the value or an offset from the start of the
    // TIFF header.
    const auto entry = [](Bytes &out, int tag, int type, std::uint32_t n, std::uint32_t value) {
        appendLittleEndian(out, static_cast<std::uint32_t>(tag), 2);
        appendLittleEndian(out, static_cast<std::uint32_t>(type), 2);
        appendLittleEndian(out, n, 4);
        appendLittleEndian(out, value, 4);
    };
    const std::string make("Canon\0", 6);
    const std::uint32_t ifd0Entries = orientation != 0 ? 3 : 2;
    // IFD0 at 8, the make after it, then the Exif IFD (1 entry: 18 bytes), then the maker note
    // (1 entry: 18 bytes), then its array.
    const std::uint32_t makeAt = 8 + 2 + 12 * ifd0Entries + 4;
    // Without orientation the make sits at 8 + 2 + 24 + 4 = 38, the Exif IFD at 44, the maker note
    // at 62 and the array at 80; an orientation entry moves each 12 bytes later.
    const std::uint32_t exifIfdAt = makeAt + static_cast<std::uint32_t>(make.size());
    // Eighteen bytes: a two-byte entry count, one 12-byte entry and a four-byte next-IFD offset.
    const std::uint32_t makerNoteAt = exifIfdAt + 18;
    const std::uint32_t arrayAt = makerNoteAt + 18;
    // Little-endian, the TIFF magic 42, and IFD0 at offset 8.
    Bytes tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
    appendLittleEndian(tiff, ifd0Entries, 2);
    entry(tiff, 0x010F, 2, static_cast<std::uint32_t>(make.size()), makeAt);
    if (orientation != 0)
        entry(tiff, 0x0112, 3, 1, static_cast<std::uint32_t>(orientation));
    entry(tiff, 0x8769, 4, 1, exifIfdAt);
    // A next-IFD offset of 0 ends the chain of IFD0.
    appendLittleEndian(tiff, 0, 4);
    tiff.insert(tiff.end(), make.begin(), make.end());
    appendLittleEndian(tiff, 1, 2);
    // The maker note's length spans its own 18-byte IFD and the array of two bytes an element.
    entry(tiff, 0x927C, 7, static_cast<std::uint32_t>(18 + 2 * count), makerNoteAt);
    appendLittleEndian(tiff, 0, 4);
    appendLittleEndian(tiff, 1, 2);
    entry(tiff, 0x0001, 3, static_cast<std::uint32_t>(count), arrayAt);
    appendLittleEndian(tiff, 0, 4);
    // Every element of the camera settings is 1.
    for (std::size_t i = 0; i < count; ++i)
        appendLittleEndian(tiff, 1, 2);
    return tiff;
}

} // namespace

void addManyEntries(const std::string &path, ManyEntries kind, std::size_t count)
{
    switch (kind) {
    case ManyEntries::IptcDatasets: {
        const Bytes keyword = {0x1C, 2, 25, 0, 5, 'w', 'o', 'r', 'd', 's'};
        // 6000 datasets of 10 bytes are 60000 bytes; with the 14-byte signature and 12 bytes of
        // resource header the segment length is 60028, inside the 16-bit length field.
        const std::size_t perSegment = 6000;
        // A count of 0 writes no segment; 13000 writes segments of 6000, 6000 and 1000, each
        // inserted ahead of the one before.
        for (std::size_t done = 0; done < count; done += perSegment) {
            Bytes records;
            for (std::size_t i = done; i < std::min(count, done + perSegment); ++i)
                records.insert(records.end(), keyword.begin(), keyword.end());
            Bytes app13 = bytesOf(std::string("Photoshop 3.0\0", 14));
            addResource(app13, 0x0404, records);
            insertSegment(path, 0xED, app13);
        }
        return;
    }
    case ManyEntries::XmpProperties: {
        std::string attributes;
        // Names p0, p1 and on are all distinct, so no property overwrites another.
        for (std::size_t i = 0; i < count; ++i)
            attributes += " a:p" + std::to_string(i) + "=\"1\"";
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        image->setXmpPacket(xmpPacket(R"( xmlns:a="http://example.com/a/")" + attributes, ""));
        image->writeXmpFromPacket(true);
        image->writeMetadata();
        return;
    }
    case ManyEntries::MakerNoteElements: {
        // The six-byte Exif header, its two nuls kept by the explicit length, precedes the TIFF
        // data.
        Bytes app1 = bytesOf(std::string("Exif\0\0", 6));
        const Bytes tiff = canonExif(count, 0);
        app1.insert(app1.end(), tiff.begin(), tiff.end());
        insertSegment(path, 0xE1, app1);
        return;
    }
    }
}

Bytes exifOfManyEntries(std::size_t count, int orientation)
{
    // The bare TIFF data, without the Exif header that addManyEntries puts in front of it.
    return canonExif(count, orientation);
}

std::map<std::string, std::string> xmpProperties(const std::string &packet)
{
    Exiv2::XmpData xmp;
    // Any nonzero result of the parser is treated as unreadable.
    if (Exiv2::XmpParser::decode(xmp, packet) != 0)
        throw std::runtime_error("unreadable XMP");
    std::map<std::string, std::string> all;
    // Keys are Exiv2's full keys; a key seen twice keeps its last value.
    for (const auto &datum : xmp)
        all[datum.key()] = datum.toString();
    return all;
}

std::size_t embeddedPictureCount(const std::string &path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    // Counts the previews Exiv2 can find in the file, whatever metadata holds them.
    return Exiv2::PreviewManager(*image).getPreviewProperties().size();
}

std::map<std::string, std::string> readMetadata(const std::string &path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    std::map<std::string, std::string> all;
    // The three families' keys carry distinct prefixes, so they never collide, but a repeated key
    // within one, such as a repeatable IPTC dataset, keeps only its last value.
    for (const auto &datum : image->exifData())
        all[datum.key()] = datum.toString();
    for (const auto &datum : image->xmpData())
        all[datum.key()] = datum.toString();
    for (const auto &datum : image->iptcData())
        all[datum.key()] = datum.toString();
    return all;
}

} // namespace quorvant::test
