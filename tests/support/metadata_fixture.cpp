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

} // namespace

void addSampleMetadata(const std::string &path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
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
    exif["Exif.GPSInfo.GPSLatitude"] = "59/1 20/1 30/1";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exif["Exif.GPSInfo.GPSLongitude"] = "18/1 4/1 15/1";
    const Bytes thumbnail = encodeJpeg(patternRaster(16, 12, 3, 3));
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
    // The make above gives the maker note its format.
    exif["Exif.Olympus.Quality"] = static_cast<std::uint16_t>(2);
    const Exiv2::DataValue makersThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
    exif.add(Exiv2::ExifKey("Exif.Olympus.ThumbnailImage"), &makersThumbnail);
    image->setExifData(exif);

    image->setXmpPacket(kSampleXmp);
    image->writeXmpFromPacket(true);

    Exiv2::IptcData iptc;
    iptc["Iptc.Application2.Caption"] = kSampleCaption;
    iptc["Iptc.Application2.Keywords"] = "harbour";
    image->setIptcData(iptc);
    image->writeMetadata();
}

std::map<std::string, std::string> readMetadata(const std::string &path)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    std::map<std::string, std::string> all;
    for (const auto &datum : image->exifData())
        all[datum.key()] = datum.toString();
    for (const auto &datum : image->xmpData())
        all[datum.key()] = datum.toString();
    for (const auto &datum : image->iptcData())
        all[datum.key()] = datum.toString();
    return all;
}

} // namespace quorvant::test
