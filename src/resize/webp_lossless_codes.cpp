// SPDX-License-Identifier: GPL-3.0-or-later
#include "webp_lossless_codes.h"

#include <algorithm>
#include <array>
#include <functional>
#include <numeric>
#include <vector>

namespace quorvant {

namespace {

constexpr int kLiteralCodes = 256;
constexpr int kLengthCodes = 24;
constexpr int kDistanceCodes = 40;
constexpr int kMaxCacheBits = 11;
constexpr int kMaxCodeLength = 15;
constexpr int kCodeLengthCodes = 19;
constexpr int kCodesPerGroup = 5;
// A group's codes: green with the lengths of copies (and the colour cache's places), red, blue,
// alpha, and the distances of copies.
constexpr int kAlphabetSizes[kCodesPerGroup] = {kLiteralCodes + kLengthCodes, 256, 256, 256,
                                                kDistanceCodes};
// The order in which a code's code lengths tell their own lengths.
constexpr int kCodeLengthOrder[kCodeLengthCodes] = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                                    7,  8,  9, 10, 11, 12, 13, 14, 15};
// The 120 shortest distances, each as 16 x rows up + (8 - columns left).
constexpr std::uint8_t kCodeToPlane[120] = {
    0x18, 0x07, 0x17, 0x19, 0x28, 0x06, 0x27, 0x29, 0x16, 0x1a, 0x26, 0x2a, 0x38, 0x05, 0x37,
    0x39, 0x15, 0x1b, 0x36, 0x3a, 0x25, 0x2b, 0x48, 0x04, 0x47, 0x49, 0x14, 0x1c, 0x35, 0x3b,
    0x46, 0x4a, 0x24, 0x2c, 0x58, 0x45, 0x4b, 0x34, 0x3c, 0x03, 0x57, 0x59, 0x13, 0x1d, 0x56,
    0x5a, 0x23, 0x2d, 0x44, 0x4c, 0x55, 0x5b, 0x33, 0x3d, 0x68, 0x02, 0x67, 0x69, 0x12, 0x1e,
    0x66, 0x6a, 0x22, 0x2e, 0x54, 0x5c, 0x43, 0x4d, 0x65, 0x6b, 0x32, 0x3e, 0x78, 0x01, 0x77,
    0x79, 0x53, 0x5d, 0x11, 0x1f, 0x64, 0x6c, 0x42, 0x4e, 0x76, 0x7a, 0x21, 0x2f, 0x75, 0x7b,
    0x31, 0x3f, 0x63, 0x6d, 0x52, 0x5e, 0x00, 0x74, 0x7c, 0x41, 0x4f, 0x10, 0x20, 0x62, 0x6e,
    0x30, 0x73, 0x7d, 0x51, 0x5f, 0x40, 0x72, 0x7e, 0x61, 0x6f, 0x50, 0x71, 0x7f, 0x60, 0x70};
// libwebp 1.2 gives each group room for its five tables, this many 4-byte entries in all by the
// colour cache's bits (the most such codes can need), and 568 bytes of its own (a table of 64
// packed codes, pointers and flags).
constexpr int kTableEntries[kMaxCacheBits + 1] = {2954, 2956, 2958, 2962, 2970, 2986,
                                                  3018, 3082, 3212, 3468, 3980, 5004};
constexpr std::size_t kTableEntryBytes = 4;
constexpr std::size_t kGroupBytes = 568;
// libwebp builds tables for every group up to the highest the map names, unless that is more
// than this or than the picture's pixels: then for those the map uses.
constexpr int kGroupsBuiltUpTo = 1000;

enum Transform { kPredictor, kCrossColour, kSubtractGreen, kColourIndexing };

// The stream ends or breaks here: libwebp's decode fails at the same place.
struct Broken
{
};

// The format packs its fields from the lowest bit of each byte up.
class BitReader
{
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t read(int count)
    {
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // The next `count` bits (at most 24), zeros past the end.
    std::uint32_t peek(int count) const
    {
        std::uint64_t window = 0;
        const std::size_t first = at_ / 8;
        for (std::size_t i = 0; i < 4 && first + i < bytes_.size(); ++i)
            window |= std::uint64_t{bytes_[first + i]} << (8 * i);
        return static_cast<std::uint32_t>(window >> (at_ % 8)) & ((1u << count) - 1);
    }
    void skip(int count)
    {
        at_ += static_cast<std::size_t>(count);
        if (at_ > bytes_.size() * 8)
            throw Broken{};
    }
    // The bytes read so far, the last in part.
    std::size_t bytesRead() const { return (at_ + 7) / 8; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// How many symbols have a code of each length; refuses lengths as libwebp does: a code without
// symbols, or of several symbols whose codes overfill or leave room in the space of codes.
std::array<int, kMaxCodeLength + 1> checkedCode(const std::vector<std::uint8_t> &lengths)
{
    std::array<int, kMaxCodeLength + 1> count{};
    for (const std::uint8_t length : lengths)
        ++count[length];
    const int symbols = static_cast<int>(lengths.size()) - count[0];
    long space = 0;
    for (int length = 1; length <= kMaxCodeLength; ++length)
        space += static_cast<long>(count[length]) << (kMaxCodeLength - length);
    if (symbols == 0 || (symbols > 1 && space != 1L << kMaxCodeLength))
        throw Broken{};
    count[0] = 0;
    return count;
}

// A canonical prefix code, read a symbol at a time from a table of its longest code's size.
class PrefixCode
{
public:
    // A code of one symbol takes no bit.
    explicit PrefixCode(const std::vector<std::uint8_t> &lengths)
    {
        const std::array<int, kMaxCodeLength + 1> count = checkedCode(lengths);
        if (std::accumulate(count.begin(), count.end(), 0) == 1) {
            only_ = static_cast<int>(std::find_if(lengths.begin(), lengths.end(),
                                                  [](std::uint8_t length) { return length > 0; }) -
                                     lengths.begin());
            return;
        }
        longest_ = *std::max_element(lengths.begin(), lengths.end());
        std::array<std::uint32_t, kMaxCodeLength + 1> next{};
        for (std::uint32_t code = 0, length = 1; length <= kMaxCodeLength; ++length) {
            code = (code + static_cast<std::uint32_t>(count[length - 1])) << 1;
            next[length] = code;
        }
        table_.resize(std::size_t{1} << longest_);
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const int length = lengths[symbol];
            if (length == 0)
                continue;
            // The stream holds a code's first bit lowest: the table is indexed by it reversed.
            const std::uint32_t code = next[length]++;
            std::uint32_t reversed = 0;
            for (int bit = 0; bit < length; ++bit)
                reversed |= ((code >> bit) & 1) << (length - 1 - bit);
            for (std::size_t at = reversed; at < table_.size(); at += std::size_t{1} << length)
                table_[at] = {static_cast<std::uint16_t>(symbol),
                              static_cast<std::uint8_t>(length)};
        }
    }

    int read(BitReader &bits) const
    {
        if (longest_ == 0)
            return only_;
        const Entry entry = table_[bits.peek(longest_)];
        bits.skip(entry.length);
        return entry.symbol;
    }

private:
    struct Entry
    {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;
    };
    std::vector<Entry> table_;
    int longest_ = 0;
    int only_ = 0;
};

int subSampled(int size, int bits)
{
    return (size + (1 << bits) - 1) >> bits;
}

std::vector<std::uint8_t> readCodeLengths(BitReader &bits, int alphabet)
{
    std::vector<std::uint8_t> lengths(static_cast<std::size_t>(alphabet), 0);
    if (bits.read(1) != 0) {
        // One or two symbols of codes of one bit; a symbol past the alphabet counts for none.
        const int symbols = static_cast<int>(bits.read(1)) + 1;
        const int first = static_cast<int>(bits.read(bits.read(1) == 0 ? 1 : 8));
        const int second = symbols == 2 ? static_cast<int>(bits.read(8)) : first;
        for (int symbol : {first, second}) {
            if (symbol < alphabet)
                lengths[static_cast<std::size_t>(symbol)] = 1;
        }
        return lengths;
    }
    std::vector<std::uint8_t> lengthCodeLengths(kCodeLengthCodes, 0);
    const int told = static_cast<int>(bits.read(4)) + 4;
    if (told > kCodeLengthCodes)
        throw Broken{};
    for (int i = 0; i < told; ++i)
        lengthCodeLengths[static_cast<std::size_t>(kCodeLengthOrder[i])] =
            static_cast<std::uint8_t>(bits.read(3));
    const PrefixCode lengthCode(lengthCodeLengths);
    int lengthsTold = alphabet;
    if (bits.read(1) != 0) {
        const int countBits = 2 + 2 * static_cast<int>(bits.read(3));
        lengthsTold = 2 + static_cast<int>(bits.read(countBits));
        if (lengthsTold > alphabet)
            throw Broken{};
    }
    constexpr int kRepeatExtraBits[] = {2, 3, 7};
    constexpr int kRepeatLeast[] = {3, 3, 11};
    std::uint8_t previous = 8;
    for (int symbol = 0; symbol < alphabet && lengthsTold-- > 0;) {
        const int code = lengthCode.read(bits);
        if (code < 16) {
            lengths[static_cast<std::size_t>(symbol++)] = static_cast<std::uint8_t>(code);
            if (code != 0)
                previous = static_cast<std::uint8_t>(code);
            continue;
        }
        // 16 repeats the previous length, 17 and 18 a zero.
        const int repeat =
            static_cast<int>(bits.read(kRepeatExtraBits[code - 16])) + kRepeatLeast[code - 16];
        if (symbol + repeat > alphabet)
            throw Broken{};
        std::fill_n(lengths.begin() + symbol, repeat, code == 16 ? previous : std::uint8_t{0});
        symbol += repeat;
    }
    return lengths;
}

int readCacheBits(BitReader &bits)
{
    if (bits.read(1) == 0)
        return 0;
    const int cacheBits = static_cast<int>(bits.read(4));
    if (cacheBits < 1 || cacheBits > kMaxCacheBits)
        throw Broken{};
    return cacheBits;
}

// A copy's length or distance from its prefix symbol and extra bits.
std::size_t prefixedValue(int symbol, BitReader &bits)
{
    if (symbol < 4)
        return static_cast<std::size_t>(symbol) + 1;
    const int extraBits = (symbol - 2) >> 1;
    const std::size_t offset = static_cast<std::size_t>(2 + (symbol & 1)) << extraBits;
    return offset + bits.read(extraBits) + 1;
}

std::size_t planeDistance(int width, std::size_t code)
{
    constexpr std::size_t kPlaneCodes = std::size(kCodeToPlane);
    if (code > kPlaneCodes)
        return code - kPlaneCodes;
    const int plane = kCodeToPlane[code - 1];
    const long distance = static_cast<long>(plane >> 4) * width + 8 - (plane & 0xF);
    return distance >= 1 ? static_cast<std::size_t>(distance) : 1;
}

// A picture of width x height coded with one group of codes and no transform: a transform's
// picture, or the map of groups. Its pixels are made only where `keep` asks; otherwise only
// the bits it takes are gone through.
std::vector<std::uint32_t> readSubPicture(BitReader &bits, int width, int height, bool keep)
{
    const int cacheBits = readCacheBits(bits);
    std::vector<PrefixCode> codes;
    for (int j = 0; j < kCodesPerGroup; ++j) {
        const int alphabet = kAlphabetSizes[j] + (j == 0 && cacheBits > 0 ? 1 << cacheBits : 0);
        codes.emplace_back(readCodeLengths(bits, alphabet));
    }
    const std::size_t total = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint32_t> pixels(keep ? total : 0);
    std::vector<std::uint32_t> cache(keep && cacheBits > 0 ? std::size_t{1} << cacheBits : 0);
    std::size_t at = 0;
    std::size_t cached = 0;
    while (at < total) {
        const int green = codes[0].read(bits);
        if (green < kLiteralCodes) {
            const std::uint32_t red = static_cast<std::uint32_t>(codes[1].read(bits));
            const std::uint32_t blue = static_cast<std::uint32_t>(codes[2].read(bits));
            const std::uint32_t alpha = static_cast<std::uint32_t>(codes[3].read(bits));
            if (keep)
                pixels[at] =
                    alpha << 24 | red << 16 | static_cast<std::uint32_t>(green) << 8 | blue;
            ++at;
        } else if (green < kLiteralCodes + kLengthCodes) {
            const std::size_t length = prefixedValue(green - kLiteralCodes, bits);
            const std::size_t distance =
                planeDistance(width, prefixedValue(codes[4].read(bits), bits));
            if (distance > at || length > total - at)
                throw Broken{};
            if (keep) {
                for (std::size_t end = at + length; at < end; ++at)
                    pixels[at] = pixels[at - distance];
            } else {
                at += length;
            }
        } else {
            // A colour of the cache, where every colour so far went, at its hash.
            if (keep) {
                for (; cached < at; ++cached)
                    cache[(pixels[cached] * 0x1E35A7BDu) >> (32 - cacheBits)] = pixels[cached];
                pixels[at] = cache[static_cast<std::size_t>(green - kLiteralCodes - kLengthCodes)];
            }
            ++at;
        }
    }
    return pixels;
}

} // namespace

std::size_t LosslessCodes::tableBytes() const
{
    return static_cast<std::size_t>(groupsBuilt) *
           (static_cast<std::size_t>(kTableEntries[cacheBits]) * kTableEntryBytes + kGroupBytes);
}

std::size_t LosslessCodes::pictureBytes(int height, bool alphaPlane) const
{
    const std::size_t bytesPerPixel = alphaPlane && bytePalette ? 1 : 4;
    return static_cast<std::size_t>(codedWidth) * static_cast<std::size_t>(height) *
               bytesPerPixel +
           transformBytes;
}

namespace {

// The transforms, which come first: the width of the picture they leave, and their pictures.
struct Transforms
{
    int codedWidth = 0;
    std::size_t bytes = 0;
    // A palette, and nothing else.
    bool paletteAlone = false;
};

Transforms readTransforms(BitReader &bits, int width, int height)
{
    Transforms transforms{.codedWidth = width};
    unsigned seen = 0;
    int count = 0;
    while (bits.read(1) != 0) {
        const auto type = static_cast<Transform>(bits.read(2));
        if ((seen & (1u << type)) != 0)
            throw Broken{};
        seen |= 1u << type;
        ++count;
        if (type == kPredictor || type == kCrossColour) {
            const int blockBits = static_cast<int>(bits.read(3)) + 2;
            const int blocksWide = subSampled(transforms.codedWidth, blockBits);
            const int blocksHigh = subSampled(height, blockBits);
            readSubPicture(bits, blocksWide, blocksHigh, false);
            transforms.bytes += static_cast<std::size_t>(blocksWide) * blocksHigh * 4;
        } else if (type == kColourIndexing) {
            const int colours = static_cast<int>(bits.read(8)) + 1;
            // Few colours pack several pixels into one.
            const int packing = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
            readSubPicture(bits, colours, 1, false);
            transforms.codedWidth = subSampled(transforms.codedWidth, packing);
            // The palette, made as long as its packing can index.
            transforms.bytes += (std::size_t{1} << (8 >> packing)) * 4;
        }
    }
    transforms.paletteAlone = count == 1 && seen == 1u << kColourIndexing;
    return transforms;
}

} // namespace

std::optional<LosslessCodes> readLosslessCodes(std::span<const std::uint8_t> stream, int width,
                                               int height,
                                               const std::function<void(std::size_t)> &reserve)
{
    LosslessCodes codes;
    BitReader bits(stream);
    std::vector<bool> used;
    try {
        const Transforms transforms = readTransforms(bits, width, height);
        codes.codedWidth = transforms.codedWidth;
        codes.transformBytes = transforms.bytes;
        codes.cacheBits = readCacheBits(bits);
        if (bits.read(1) != 0) {
            const int blockBits = static_cast<int>(bits.read(3)) + 2;
            const int mapWidth = subSampled(codes.codedWidth, blockBits);
            const int mapHeight = subSampled(height, blockBits);
            codes.transformBytes += static_cast<std::size_t>(mapWidth) * mapHeight * 4;
            if (reserve)
                reserve(static_cast<std::size_t>(mapWidth) * mapHeight * 4);
            const std::vector<std::uint32_t> map = readSubPicture(bits, mapWidth, mapHeight, true);
            used.assign(1 << 16, false);
            int highest = 0;
            int distinct = 0;
            for (const std::uint32_t pixel : map) {
                const int group = static_cast<int>((pixel >> 8) & 0xFFFF);
                highest = std::max(highest, group);
                if (!used[static_cast<std::size_t>(group)]) {
                    used[static_cast<std::size_t>(group)] = true;
                    ++distinct;
                }
            }
            codes.groupsRead = highest + 1;
            const bool onlyUsed = codes.groupsRead > kGroupsBuiltUpTo ||
                                  codes.groupsRead > static_cast<long>(codes.codedWidth) * height;
            codes.groupsBuilt = onlyUsed ? distinct : codes.groupsRead;
            if (!onlyUsed)
                used.clear();
        }
        codes.bytePalette = transforms.paletteAlone && codes.cacheBits == 0;
    } catch (const Broken &) {
        return std::nullopt;
    }
    if (codes.groupsRead > kMaxLosslessGroups)
        return codes;
    // The groups' codes: libwebp has made room for their tables when it reads them, so a stream
    // that breaks among them still tells what they take.
    try {
        const int cacheSize = codes.cacheBits > 0 ? 1 << codes.cacheBits : 0;
        for (std::size_t group = 0; group < static_cast<std::size_t>(codes.groupsRead); ++group) {
            for (int j = 0; j < kCodesPerGroup; ++j) {
                const auto count = checkedCode(
                    readCodeLengths(bits, kAlphabetSizes[j] + (j == 0 ? cacheSize : 0)));
                // Red, blue and alpha of one symbol in every group built keep a palette's alpha
                // plane at 1 byte a pixel.
                const bool built = used.empty() || used[group];
                const bool oneSymbol = std::accumulate(count.begin(), count.end(), 0) == 1;
                if ((j == 1 || j == 2 || j == 3) && built && !oneSymbol)
                    codes.bytePalette = false;
            }
        }
        codes.headerBytes = bits.bytesRead();
    } catch (const Broken &) {
        codes.bytePalette = false;
    }
    return codes;
}

} // namespace quorvant
