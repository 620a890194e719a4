// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_webp.h"

#include <string_view>

namespace quorvant::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// The lossless format packs its fields from the lowest bit of each byte up.
class BitWriter
{
public:
    void put(std::uint32_t value, int bits)
    {
        for (int i = 0; i < bits; ++i, ++used_) {
            if (used_ % 8 == 0)
                bytes_.push_back(0);
            bytes_.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (used_ % 8));
        }
    }
    // A prefix code of the one symbol `symbol`: its code has no bit at all.
    void putOneSymbolCode(std::uint8_t symbol)
    {
        put(1, 1); // a simple code
        put(0, 1); // of one symbol
        put(1, 1); // written in 8 bits
        put(symbol, 8);
    }
    // A prefix code in which each of the first `symbols` symbols has a code of `length` bits
    // (a power of two of them, to fill the space of codes), told through a code of code
    // lengths of that one length, which takes no bit.
    void putCodeOfEqualLengths(int length, int symbols)
    {
        constexpr int kCodeLengthOrder[] = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                            7,  8,  9, 10, 11, 12, 13, 14, 15};
        int told = 0;
        while (kCodeLengthOrder[told] != length)
            ++told;
        put(0, 1); // a normal code
        put(static_cast<std::uint32_t>(told + 1 - 4), 4);
        for (int i = 0; i <= told; ++i)
            put(i == told ? 1 : 0, 3);
        int countBits = 0;
        while ((1 << (2 + 2 * countBits)) <= symbols - 2)
            ++countBits;
        put(1, 1); // the count of lengths told
        put(static_cast<std::uint32_t>(countBits), 3);
        put(static_cast<std::uint32_t>(symbols - 2), 2 + 2 * countBits);
    }
    // Symbol `symbol` of such a code: its code, first bit highest, is the symbol itself.
    void putSymbol(int symbol, int length)
    {
        for (int bit = length - 1; bit >= 0; --bit)
            put(static_cast<std::uint32_t>(symbol >> bit) & 1, 1);
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
    int used_ = 0;
};

void putLe(Bytes &out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putChunk(Bytes &out, std::string_view name, const Bytes &payload)
{
    out.insert(out.end(), name.begin(), name.end());
    putLe(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2 != 0)
        out.push_back(0);
}

Bytes riff(const Bytes &chunks)
{
    Bytes out{'R', 'I', 'F', 'F'};
    putLe(out, static_cast<std::uint32_t>(chunks.size() + 4), 4);
    out.insert(out.end(), {'W', 'E', 'B', 'P'});
    out.insert(out.end(), chunks.begin(), chunks.end());
    return out;
}

} // namespace

Bytes flatLosslessStream(int width, int height, FlatColour colour)
{
    BitWriter bits;
    bits.put(0x2F, 8); // the signature
    bits.put(static_cast<std::uint32_t>(width - 1), 14);
    bits.put(static_cast<std::uint32_t>(height - 1), 14);
    bits.put(colour.alpha != 255 ? 1 : 0, 1);
    bits.put(0, 3); // version
    bits.put(0, 1); // no transform
    bits.put(0, 1); // no colour cache
    bits.put(0, 1); // one group of codes for the whole picture
    // Green (with lengths of copies), red, blue, alpha, distance.
    for (std::uint8_t symbol : {colour.green, colour.red, colour.blue, colour.alpha, {}})
        bits.putOneSymbolCode(symbol);
    return bits.take();
}

Bytes flatLossless(int width, int height, FlatColour colour)
{
    Bytes chunks;
    putChunk(chunks, "VP8L", flatLosslessStream(width, height, colour));
    return riff(chunks);
}

Bytes losslessOfManyCodes(int side)
{
    constexpr int kCacheBits = 11;
    constexpr int kGreenSymbols = 2048, kGreenLength = 11;
    const int width = 4 * side;
    BitWriter bits;
    bits.put(0x2F, 8);
    bits.put(static_cast<std::uint32_t>(width - 1), 14);
    bits.put(static_cast<std::uint32_t>(width - 1), 14);
    bits.put(0, 1 + 3); // no alpha, version 0
    bits.put(0, 1);     // no transform
    bits.put(1, 1);     // a colour cache, as large as can be
    bits.put(kCacheBits, 4);
    bits.put(1, 1); // a map of groups
    bits.put(0, 3); // of a group for each 4 x 4 block
    // The map: no colour cache; green and red codes of 8 bits, the others of one symbol; then
    // group i written as its green (i % 256) and red (i / 256).
    bits.put(0, 1);
    bits.putCodeOfEqualLengths(8, 256);
    bits.putCodeOfEqualLengths(8, 256);
    for (int i = 0; i < 3; ++i)
        bits.putOneSymbolCode(0);
    for (int group = 0; group < side * side; ++group) {
        bits.putSymbol(group % 256, 8);
        bits.putSymbol(group / 256, 8);
    }
    // Each group's codes: a green of 2,048 symbols of 11 bits, red, blue, alpha (opaque) and
    // distance of one symbol.
    for (int group = 0; group < side * side; ++group) {
        bits.putCodeOfEqualLengths(kGreenLength, kGreenSymbols);
        for (std::uint8_t symbol : {0, 0, 255, 0})
            bits.putOneSymbolCode(symbol);
    }
    // Every pixel black: green 0, whose code is 11 zero bits.
    for (long pixel = 0; pixel < static_cast<long>(width) * width; ++pixel)
        bits.put(0, kGreenLength);
    Bytes chunks;
    putChunk(chunks, "VP8L", bits.take());
    return riff(chunks);
}

Bytes flatAnimation(int canvasWidth, int canvasHeight, int frameWidth, int frameHeight, int x,
                    int y, FlatColour colour)
{
    constexpr std::uint8_t kAnimationFlag = 0x02;
    constexpr std::uint8_t kAlphaFlag = 0x10;
    Bytes header{static_cast<std::uint8_t>(kAnimationFlag | kAlphaFlag), 0, 0, 0};
    putLe(header, static_cast<std::uint32_t>(canvasWidth - 1), 3);
    putLe(header, static_cast<std::uint32_t>(canvasHeight - 1), 3);
    Bytes animation;
    putLe(animation, 0xFFFFFFFF, 4); // background colour
    putLe(animation, 0, 2);          // loop for ever
    Bytes frame;
    putLe(frame, static_cast<std::uint32_t>(x / 2), 3);
    putLe(frame, static_cast<std::uint32_t>(y / 2), 3);
    putLe(frame, static_cast<std::uint32_t>(frameWidth - 1), 3);
    putLe(frame, static_cast<std::uint32_t>(frameHeight - 1), 3);
    putLe(frame, 100, 3); // duration, ms
    frame.push_back(0);   // blended, not disposed
    putChunk(frame, "VP8L", flatLosslessStream(frameWidth, frameHeight, colour));
    Bytes chunks;
    putChunk(chunks, "VP8X", header);
    putChunk(chunks, "ANIM", animation);
    putChunk(chunks, "ANMF", frame);
    return riff(chunks);
}

} // namespace quorvant::test
