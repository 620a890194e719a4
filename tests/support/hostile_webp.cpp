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
