// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_jpeg.h"

namespace quorvant::test {

namespace {

using Bytes = std::vector<std::uint8_t>;

void marker(Bytes &out, std::uint8_t code, const Bytes &body)
{
    const std::size_t length = body.size() + 2;
    out.insert(out.end(), {0xFF, code, static_cast<std::uint8_t>(length >> 8),
                           static_cast<std::uint8_t>(length & 0xFF)});
    out.insert(out.end(), body.begin(), body.end());
}

// A Huffman table of one code, "0", for symbol 0 (a DC difference of 0, or end-of-block).
Bytes oneCodeTable(std::uint8_t classAndId)
{
    // The class and id, the count of codes of each length 1 to 16, then the one symbol.
    Bytes table(1 + 16 + 1, 0);
    table[0] = classAndId;
    table[1] = 1;
    return table;
}

} // namespace

Bytes emptyScans(int width, int height, int scans)
{
    Bytes out = {0xFF, 0xD8};
    Bytes quant(1 + 64, 1);
    quant[0] = 0x00; // 8-bit table 0
    marker(out, 0xDB, quant);
    marker(out, 0xC2, // progressive, 8 bits, one component sampled 1x1 with table 0
           {8, static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height & 0xFF),
            static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width & 0xFF), 1, 1,
            0x11, 0});
    marker(out, 0xC4, oneCodeTable(0x00));
    marker(out, 0xC4, oneCodeTable(0x10));
    for (int s = 0; s < scans; ++s) {
        if (s == 0)
            marker(out, 0xDA, {1, 1, 0x00, 0, 0, 0x00}); // DC first
        else
            marker(out, 0xDA, {1, 1, 0x00, 1, 63, 0x00}); // AC 1..63 first, again and again
    }
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

} // namespace quorvant::test
