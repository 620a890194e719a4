// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What decoding a picture of a HEIF file will really cost, read from the file's own boxes before
// libheif sees them: libheif allocates a grid's canvas from the grid's descriptor and every
// coded picture at the size its bitstream says, whatever the "ispe" boxes that its API reports
// claim.

#include "heif_coded.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvant {

// The most coded pictures one decode may take (a grid's tiles; a tile named twice counts twice),
// and the most items (pictures, tiles, metadata blocks) a HEIF may have. libheif's time grows
// with the square of the items, as each lookup walks the whole item table, and each tile costs
// a decoder of its own: on a two-core machine a grid of 1024 tiles of a few pixels takes 0.6 s
// of processor time, 2025 tiles 2 s, 4096 tiles 5 s, 20000 close to a minute. Real photos have
// a few hundred at most (a 48 MP phone photo: 192 tiles of 512 x 512, and a few items more); a
// grid that fills the whole decode budget with tiles of 256 x 256 has about 900.
inline constexpr int kMaxHeifTiles = 1024;
inline constexpr int kMaxHeifItems = 2 * kMaxHeifTiles;

// The tiles of a grid that libheif decodes side by side, each with a decoder of its own.
inline constexpr int kHeifTileDecodesAtOnce = 4;

// What one decode needs.
struct HeifDecodeCost
{
    // The memory it takes at most, every picture it holds at once counted at its true size.
    std::size_t bytes = 0;
    // The longest side of any picture it makes, coded or composed: libheif is told to refuse
    // anything longer.
    std::uint32_t longestSide = 0;
};

class HeifLayout
{
public:
    // Reads the item table of the file open at `fd` (of `fileSize` bytes). Throws Error("Out of
    // system resources") for a file of more than kMaxHeifItems items, before anything else is
    // read; a structure it cannot follow is kept as a fault for cost().
    static HeifLayout read(int fd, std::int64_t fileSize);

    // What decoding the picture `item` takes, with its alpha picture. Throws Error with the
    // file's fault: a grid whose canvas is not the size its picture claims, a picture coded
    // larger than it claims or as several pictures, tiles that do not fit their grid, a
    // picture made of itself; "Out of system resources" for more than kMaxHeifTiles coded
    // pictures, or coded data that adds up to more than the file holds.
    HeifDecodeCost cost(std::uint32_t item) const;

    struct Size
    {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
    };
    struct Item
    {
        std::string type;
        std::optional<Size> claimed; // its "ispe"
        std::vector<int> properties; // 1-based indexes into the properties
        int construction = 0;        // 0: in the file, 1: in "idat"
        std::vector<FileRange> extents;
        std::vector<std::uint32_t> derivedFrom; // "dimg": tiles, or the pictures it is made of
        std::optional<std::uint32_t> alphaOf;   // "auxl" to a picture, with an alpha "auxC"
    };

private:
    struct Property
    {
        std::string type;
        std::vector<std::uint8_t> body;
    };
    struct Walk;

    int fd_ = -1;
    std::int64_t fileSize_ = 0;
    std::optional<std::string> fault_;
    std::map<std::uint32_t, Item> items_;
    std::vector<Property> properties_;
    std::uint64_t idatOffset_ = 0;
    std::uint64_t idatSize_ = 0;

    friend class HeifLayoutReader;
    std::vector<std::uint8_t> itemData(const Item &item, std::uint64_t most) const;
    const Property *property(const Item &item, const char *type) const;
};

} // namespace quorvant
