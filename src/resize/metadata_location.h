// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What says where a photo was taken, in the words of its metadata: what an output kept without
// location leaves out. Plain text rules, with no Exiv2 in sight.

#include <functional>
#include <string>
#include <string_view>

namespace quorvant {

// A name that says where the photo was taken: GPS in any schema, a latitude, a longitude or
// coordinates, and Darwin Core's other terms of a position (its datum, its precision, its
// footprint, who placed it). Place names (a city, a country) do not say it.
bool namesPosition(std::string_view name);

// A value that, as a whole, is a position: a geo: URI or tag (geo:48.8584,2.2945, the
// geo:lat=48.8584 machine tags of photo sites), also as a level of a hierarchical keyword
// ("Places|geo:lat=48.8584"); or nothing but a latitude and a longitude, in the ways people and
// programs write them: "48.8584 N 2.2945 E", "48°51'30"N 2°17'40"E", "-33.8688, 151.2093",
// "lat 48.8584 lon 2.2945". Text with words of its own around a position (a caption) is the
// user's and is not judged.
bool isPositionText(std::string_view value);

// Whether an output without location keeps the XMP property of Exiv2's `key`
// ("Xmp.iptcExt.LocationShown[1]/Iptc4xmpExt:City"). Every step of its path (the property, each
// field of a structure, each qualifier) must be a property of a schema on the list of kept ones,
// and not one of a position; `namespaceOf` gives a prefix's namespace, empty where unknown.
bool keptWithoutLocation(std::string_view key,
                         const std::function<std::string(const std::string &prefix)> &namespaceOf);

} // namespace quorvant
