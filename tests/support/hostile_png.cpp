// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_png.h"

#include <algorithm>
#include <stdexcept>

#include <png.h>
#include <zlib.h>

namespace quorvant::test {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The modulus of Adler-32's two running sums; the checksum computed at the end of zlibWithZeros
// reduces by it.
constexpr std::uint32_t kAdlerBase = 65521;

// Writes most significant byte first, the order PNG lengths and checksums and the zlib trailer all
// need.
void put32(Bytes &out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Samples per pixel by colour type: gray (0), palette (3) and any other value fall to the default
// of one sample.
int channelsOf(int colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

std::uint64_t rowBytes(std::uint64_t width, const PngLayout &layout)
{
    // Bits of one row rounded up to whole bytes, filter byte not included: 8 pixels of RGB at
    // depth 8 give (8 * 3 * 8 + 7) / 8 = 24; 3 gray pixels at depth 1 give (3 + 7) / 8 = 1.
    return (width * channelsOf(layout.colourType) * layout.bitDepth + 7) / 8;
}

// Raw deflate into `out`, flushed as `flush` says.
void deflateInto(z_stream &zlib, const std::uint8_t *data, std::size_t size, int flush, Bytes &out)
{
    // zlib's input pointer is not const, but deflate only reads through it.
    zlib.next_in = const_cast<Bytef *>(data);
    zlib.avail_in = static_cast<uInt>(size);
    std::uint8_t buffer[64 << 10];
    // A buffer filled to the last byte means deflate may hold more output for this flush, so it is
    // called again; room left over means it has written all it has.
    do {
        zlib.next_out = buffer;
        zlib.avail_out = sizeof buffer;
        // Only a stream error counts as failure; any other return just lets the loop go on by the
        // room left in the buffer.
        if (deflate(&zlib, flush) == Z_STREAM_ERROR)
            throw std::runtime_error("test deflate failed");
        out.insert(out.end(), buffer, buffer + (sizeof buffer - zlib.avail_out));
    } while (zlib.avail_out == 0);
}

} // namespace

Bytes pngChunk(std::string_view type, const Bytes &data)
{
    Bytes out;
    // Twelve bytes of framing: four of length, four of type, four of checksum.
    out.reserve(12 + data.size());
    put32(out, static_cast<std::uint32_t>(data.size()));
    for (char c : type.substr(0, 4))
        out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), data.begin(), data.end());
    // The checksum covers type and data, starting four bytes in to skip the length.
    const uLong crc = crc32(0, out.data() + 4, static_cast<uInt>(4 + data.size()));
    put32(out, static_cast<std::uint32_t>(crc));
    return out;
}

Bytes zlibWithZeros(const Bytes &head, std::uint64_t zeros)
{
    // The two-byte zlib header is written by hand and the stream below is raw deflate (window bits
    // -15), so deflate writes neither header nor trailer; the trailer is computed at the end
    // without passing the zeros through adler32.
    Bytes out = {0x78, 0xDA};
    z_stream zlib{};
    if (deflateInit2(&zlib, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("test deflate failed");
    deflateInto(zlib, head.data(), head.size(), Z_FULL_FLUSH, out);
    // A full flush leaves nothing that refers back past it: a mebibyte of zeros so compressed
    // may be repeated as often as wanted.
    constexpr std::size_t kPiece = 1 << 20;
    const Bytes piece(kPiece);
    // For 3.5 MiB of zeros, one mebibyte is compressed, its bytes copied twice more, and the last
    // half mebibyte goes through the final call below.
    if (zeros >= kPiece) {
        const std::size_t start = out.size();
        deflateInto(zlib, piece.data(), kPiece, Z_FULL_FLUSH, out);
        const Bytes once(out.begin() + static_cast<long>(start), out.end());
        for (std::uint64_t i = 1; i < zeros / kPiece; ++i)
            out.insert(out.end(), once.begin(), once.end());
    }
    // The remainder, which may be zero bytes, is compressed with Z_FINISH so the stream ends with
    // a final block.
    deflateInto(zlib, piece.data(), zeros % kPiece, Z_FINISH, out);
    deflateEnd(&zlib);
    // The checksum of head and zeros: zeros leave the first sum as it is and add it to the
    // second once each.
    const uLong adler = adler32(1, head.data(), static_cast<uInt>(head.size()));
    const std::uint64_t sum = adler & 0xFFFF;
    // Taking zeros modulo the base first keeps the product below 2^32. For an empty head and 10
    // zeros: first sum 1, second 0 + 10 * 1 = 10, trailer 0x000A0001.
    const std::uint64_t sums = ((adler >> 16) + zeros % kAdlerBase * sum) % kAdlerBase;
    put32(out, static_cast<std::uint32_t>(sums << 16 | sum));
    return out;
}

std::uint64_t pngDataBytes(const PngLayout &layout)
{
    const std::uint64_t width = static_cast<std::uint64_t>(layout.width);
    const std::uint64_t height = static_cast<std::uint64_t>(layout.height);
    // Each row is one filter byte plus its samples: 8 x 8 RGB at depth 8 gives 8 * (1 + 24) = 200.
    if (!layout.interlaced)
        return height * (1 + rowBytes(width, layout));
    std::uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass) {
        // An interlaced picture is seven passes of their own rows; a pass with no columns has no
        // rows and no filter bytes, so it adds nothing.
        const std::uint64_t columns = PNG_PASS_COLS(width, pass);
        if (columns > 0)
            total += PNG_PASS_ROWS(height, pass) * (1 + rowBytes(columns, layout));
    }
    return total;
}

Bytes pngOf(const PngLayout &layout, const std::vector<Bytes> &before, const Bytes &data,
            std::size_t idatSize, const std::vector<Bytes> &after)
{
    Bytes out(std::begin(kSignature), std::end(kSignature));
    Bytes header;
    put32(header, static_cast<std::uint32_t>(layout.width));
    put32(header, static_cast<std::uint32_t>(layout.height));
    // Compression and filter method are always 0; only the interlace byte varies.
    header.insert(header.end(), {static_cast<std::uint8_t>(layout.bitDepth),
                                 static_cast<std::uint8_t>(layout.colourType), 0, 0,
                                 static_cast<std::uint8_t>(layout.interlaced ? 1 : 0)});
    auto append = [&out](const Bytes &bytes) {
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    append(pngChunk("IHDR", header));
    for (const Bytes &chunk : before)
        append(chunk);
    // An empty stream gives no IDAT at all; 2.5 MiB with the default size gives chunks of 1, 1 and
    // 0.5 MiB.
    for (std::size_t at = 0; at < data.size(); at += idatSize) {
        const std::size_t end = std::min(data.size(), at + idatSize);
        append(pngChunk("IDAT", Bytes(data.begin() + static_cast<long>(at),
                                      data.begin() + static_cast<long>(end))));
    }
    for (const Bytes &chunk : after)
        append(chunk);
    append(pngChunk("IEND", {}));
    return out;
}

Bytes blankPng(const PngLayout &layout)
{
    // With an empty head every byte is zero, so each row has filter 0 and all samples 0.
    return pngOf(layout, {}, zlibWithZeros({}, pngDataBytes(layout)));
}

Bytes patternRows(int width, int height, std::uint64_t zeros)
{
    const Raster picture = patternRaster(width, height, 3);
    Bytes rows;
    for (int y = 0; y < height; ++y) {
        // Each row is unfiltered, its bytes copied from the raster three to a pixel.
        rows.push_back(0); // no filter
        const std::uint8_t *row = picture.pixel(0, y);
        rows.insert(rows.end(), row, row + static_cast<std::size_t>(width) * 3);
    }
    return zlibWithZeros(rows, zeros);
}

Bytes textChunk(std::string_view type, std::string_view keyword, const Bytes &text,
                bool compressed)
{
    Bytes data(keyword.begin(), keyword.end());
    data.push_back(0);
    // tEXt gets neither extra field, so its text follows the keyword's nul directly.
    if (type == "zTXt")
        data.push_back(0); // the compression method
    else if (type == "iTXt")
        data.insert(data.end(), {static_cast<std::uint8_t>(compressed ? 1 : 0), 0, 0, 0});
    data.insert(data.end(), text.begin(), text.end());
    return pngChunk(type, data);
}

Bytes pngWithTextBombs(std::string_view type, int count, std::uint64_t inflated)
{
    // All the chunks are the same bytes; the compressed flag only changes iTXt, as zTXt is always
    // marked compressed.
    const Bytes chunk = textChunk(type, "Comment", zlibWithZeros({}, inflated), true);
    return pngOf({}, std::vector<Bytes>(static_cast<std::size_t>(count), chunk),
                 patternRows(8, 8));
}

Bytes xmpChunk(const std::string &xmp, bool compressed)
{
    const Bytes text(xmp.begin(), xmp.end());
    // Compressed, the text becomes a zlib stream with no zeros after it.
    return textChunk("iTXt", "XML:com.adobe.xmp", compressed ? zlibWithZeros(text, 0) : text,
                     compressed);
}

Bytes pngWithTrailingData(std::uint64_t zeros)
{
    // The default layout is 8 x 8 RGB, matching the rows, so the zeros inflate past the last row
    // while the trailer still covers them.
    return pngOf({}, {}, patternRows(8, 8, zeros));
}

} // namespace quorvant::test
