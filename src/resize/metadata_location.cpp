// SPDX-License-Identifier: GPL-3.0-or-later
#include "metadata_location.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quorvant {

namespace {

std::string lowered(std::string_view text)
{
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

bool containsAny(const std::string &lower, std::initializer_list<std::string_view> parts)
{
    return std::ranges::any_of(
        parts, [&lower](std::string_view part) { return lower.find(part) != std::string::npos; });
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1);
}

// ---- what XMP keeps -------------------------------------------------------------------------

// A schema an output without location keeps: what describes the photo, its making and its
// rights, which holds no position but in words (a city, a caption). Where a schema's standard
// defines a position, its properties for it go by their names (exif:GPSLatitude,
// Iptc4xmpExt:GPSLatitude inside LocationShown). Every other schema goes whole: a maker's or a
// drone's own (which hold positions under names no list can know), Darwin Core, geo and
// GeoRSS, the source's edit history and identity (xmpMM, whose Pantry holds whole packets of
// other files), Camera Raw's settings, regions drawn on the source's stored pixels (mwg-rs, MP),
// and video's (xmpDM: its shotLocation).
struct KeptSchema
{
    std::string_view ns;
    // Where set, the one property of the schema kept; otherwise every property but `leftOut`.
    std::string_view only = {};
    std::string_view leftOut = {};
};

constexpr KeptSchema kKeptSchemas[] = {
    // Dublin Core, but coverage: "the spatial or temporal topic", where a position is written
    // in any notation.
    {"http://purl.org/dc/elements/1.1/", {}, "coverage"},
    {"http://ns.adobe.com/xap/1.0/rights/"},         // xmpRights: usage terms, owner
    {"http://ns.useplus.org/ldf/xmp/1.0/"},          // PLUS licensing, as IPTC's standard
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/"}, // IPTC Core
    {"http://iptc.org/std/Iptc4xmpExt/2008-02-29/"}, // IPTC Extension
    {"http://ns.adobe.com/xap/1.0/"},                // XMP basic: dates, rating, tool
    {"http://ns.adobe.com/photoshop/1.0/"},          // headline, credit, city, instructions
    {"http://ns.adobe.com/tiff/1.0/"},               // TIFF: camera, resolution
    {"http://ns.adobe.com/exif/1.0/"},               // Exif: exposure, flash, dates
    {"http://cipa.jp/exif/1.0/"},                    // Exif 2.3: lens, serial numbers
    {"http://ns.adobe.com/exif/1.0/aux/"},           // Adobe's Exif additions: lens, firmware
    {"http://ns.adobe.com/lightroom/1.0/", "hierarchicalSubject"}, // Lightroom's keywords
};

struct Step
{
    std::string prefix;
    std::string name;
};

// The steps of an Exiv2 key: "Xmp.<prefix>.<name>", then "/<prefix>:<name>" for each field of a
// structure and "/?<prefix>:<name>" for each qualifier, any of them followed by array indexes.
std::optional<std::vector<Step>> stepsOf(std::string_view key)
{
    constexpr std::string_view kFamily = "Xmp.";
    if (!key.starts_with(kFamily))
        return std::nullopt;
    key.remove_prefix(kFamily.size());
    const std::size_t dot = key.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::vector<Step> steps;
    std::string prefix(key.substr(0, dot));
    std::string_view path = key.substr(dot + 1);
    for (;;) {
        int depth = 0; // inside an index or a selector, a '/' is no step
        std::size_t end = 0;
        for (; end < path.size() && (depth > 0 || path[end] != '/'); ++end)
            depth += path[end] == '[' ? 1 : path[end] == ']' ? -1 : 0;
        const std::string_view name = path.substr(0, std::min(path.find('['), end));
        if (name.empty())
            return std::nullopt;
        steps.push_back({std::move(prefix), std::string(name)});
        if (end == path.size())
            return steps;
        path.remove_prefix(end + 1);
        if (path.starts_with('?'))
            path.remove_prefix(1);
        const std::size_t colon = path.find(':');
        if (colon == std::string_view::npos)
            return std::nullopt;
        prefix = std::string(path.substr(0, colon));
        path.remove_prefix(colon + 1);
    }
}

bool keptStep(const Step &step, const std::string &ns)
{
    const auto schema = std::ranges::find(kKeptSchemas, ns, &KeptSchema::ns);
    if (schema == std::end(kKeptSchemas) || namesPosition(step.name))
        return false;
    return schema->only.empty() ? step.name != schema->leftOut : step.name == schema->only;
}

// ---- positions written as text ----------------------------------------------------------------

struct CoordinateWords
{
    int numbers = 0;
    int fractions = 0;     // numbers with digits after a decimal point
    int positionWords = 0; // hemispheres, degree signs, the words for latitude and longitude
    double first = 0;
    double second = 0;
};

// What a text made only of numbers and the words and signs of coordinates holds; none when it
// holds anything else.
std::optional<CoordinateWords> coordinateWords(std::string_view text)
{
    // Degree signs (°, º); minute and second marks, which measure other things too (', ", ′,
    // ″, ’, ”); words.
    static constexpr std::string_view kDegrees[] = {"\xC2\xB0", "\xC2\xBA"};
    static constexpr std::string_view kMarks[] = {
        "'", "\"", "\xE2\x80\xB2", "\xE2\x80\xB3", "\xE2\x80\x99", "\xE2\x80\x9D"};
    static constexpr std::string_view kWords[] = {
        "n", "s", "e", "w", "deg", "lat", "lon", "lng", "long", "latitude", "longitude"};
    CoordinateWords found;
    std::size_t at = 0;
    const auto isDigit = [&text](std::size_t i) {
        return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]));
    };
    const auto startsAt = [&text, &at](std::string_view part) {
        return text.substr(at).starts_with(part);
    };
    while (at < text.size()) {
        const char c = text[at];
        if (std::string_view(" \t\r\n,;:=").find(c) != std::string_view::npos) {
            ++at;
        } else if (isDigit(at) || ((c == '+' || c == '-') && isDigit(at + 1))) {
            const std::size_t start = at;
            at += c == '+' || c == '-' ? 1 : 0;
            while (isDigit(at))
                ++at;
            if (at < text.size() && text[at] == '.' && isDigit(at + 1)) {
                ++found.fractions;
                for (++at; isDigit(at);)
                    ++at;
            }
            // Whatever the process's locale (the window's may write decimals with a comma).
            double number = 0;
            std::from_chars(text.data() + start + (c == '+' ? 1 : 0), text.data() + at, number);
            (found.numbers == 0 ? found.first : found.second) = number;
            ++found.numbers;
        } else if (const auto d = std::ranges::find_if(kDegrees, startsAt);
                   d != std::end(kDegrees)) {
            ++found.positionWords;
            at += d->size();
        } else if (const auto m = std::ranges::find_if(kMarks, startsAt); m != std::end(kMarks)) {
            at += m->size();
        } else if (std::isalpha(static_cast<unsigned char>(c))) {
            std::size_t end = at;
            while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end])))
                ++end;
            if (std::ranges::find(kWords, text.substr(at, end - at)) == std::end(kWords))
                return std::nullopt;
            ++found.positionWords;
            at = end;
        } else {
            return std::nullopt;
        }
    }
    return found;
}

// Nothing but a latitude and a longitude: two to six numbers (degrees, minutes and seconds of
// each) with a hemisphere, a degree sign or a word that says so; or two decimal numbers alone,
// in the ranges of a latitude and a longitude. Two decimals of other kinds are rare in what is
// kept, and numbers of its technical properties are written as rationals ("28/10").
bool isCoordinatePair(std::string_view lower)
{
    const std::optional<CoordinateWords> words = coordinateWords(lower);
    if (!words || words->numbers < 2 || words->numbers > 6)
        return false;
    if (words->positionWords > 0)
        return true;
    return words->numbers == 2 && words->fractions == 2 && std::abs(words->first) <= 90 &&
           std::abs(words->second) <= 180;
}

} // namespace

bool namesPosition(std::string_view name)
{
    return containsAny(lowered(name), {"gps", "latitude", "longitude", "coordinate", "footprint",
                                       "geodetic", "georeference", "pointradius", "verbatimsrs"});
}

bool isPositionText(std::string_view value)
{
    const std::string lower = lowered(trimmed(value));
    for (std::size_t start = 0; start <= lower.size();) {
        const std::size_t bar = std::min(lower.find('|', start), lower.size());
        if (trimmed(std::string_view(lower).substr(start, bar - start)).starts_with("geo:"))
            return true;
        start = bar + 1;
    }
    return isCoordinatePair(lower);
}

bool keptWithoutLocation(std::string_view key,
                         const std::function<std::string(const std::string &prefix)> &namespaceOf)
{
    const std::optional<std::vector<Step>> steps = stepsOf(key);
    return steps && std::ranges::all_of(*steps, [&namespaceOf](const Step &step) {
               return keptStep(step, namespaceOf(step.prefix));
           });
}

} // namespace quorvant
