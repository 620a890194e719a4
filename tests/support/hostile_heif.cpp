// SPDX-License-Identifier: GPL-3.0-or-later
#include "hostile_heif.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include <libheif/heif.h>

namespace quorvant::test {

namespace {

// Builds HEIF files by hand around a real HEVC bitstream, so tests can hand a reader grids and
// single pictures whose claimed sizes, tile counts or data sharing differ from what the stream
// holds. hevcTile encodes a pattern with libheif, then cuts the hvcC configuration box and the
// mdat body out of the file libheif wrote. heifGrid and heifCoded turn such a tile into items and
// properties and pass them to heifFile, which writes ftyp, meta and mdat. slowHeifGrid and
// slowHeifCoded build their large files once and keep them in statics for later calls.
void put8(Bytes &out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
}
void put16(Bytes &out, unsigned value)
{
    put8(out, value >> 8);
    put8(out, value);
}
// Big-endian, high half first: 0x01020304 becomes the bytes 01 02 03 04.
void put32(Bytes &out, std::uint32_t value)
{
    put16(out, value >> 16);
    put16(out, value & 0xFFFF);
}
void putType(Bytes &out, const char *type)
{
    for (int i = 0; i < 4; ++i)
        put8(out, static_cast<unsigned char>(type[i]));
}
void append(Bytes &out, const Bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// The size field counts its own 4 bytes and the type's 4 as well as the body, so a 4-byte body
// gives a size of 12.
Bytes box(const char (&type)[5], const Bytes &body)
{
    Bytes out;
    put32(out, static_cast<std::uint32_t>(8 + body.size()));
    putType(out, type);
    append(out, body);
    return out;
}

// A box with a version and 24 bits of flags before its body.
Bytes fullBox(const char (&type)[5], int version, std::uint32_t flags, const Bytes &body)
{
    Bytes head;
    // The version sits in the top byte and the flags in the low 24 bits: version 1 with flags 0
    // gives 0x01000000.
    put32(head, static_cast<std::uint32_t>(version) << 24 | flags);
    append(head, body);
    return box(type, head);
}

// Where in the box `type` of `file` its body starts, and how long it is; the first such box at
// any depth that a scan for its type finds.
std::pair<std::size_t, std::size_t> findBox(const Bytes &file, const char *type)
{
    // Matches the four type bytes anywhere, including inside other boxes' bodies. The scan starts
    // at 4 so that a size field can always be read before a hit.
    for (std::size_t at = 4; at + 4 <= file.size(); ++at) {
        if (std::memcmp(file.data() + at, type, 4) != 0)
            continue;
        const std::size_t size = std::size_t{file[at - 4]} << 24 |
                                 std::size_t{file[at - 3]} << 16 | std::size_t{file[at - 2]} << 8 |
                                 file[at - 1];
        // A hit is taken only if its size covers at least the 8-byte header and the box ends
        // inside the file. Otherwise the scan moves on to the next match.
        if (size >= 8 && at - 4 + size <= file.size())
            return {at + 4, size - 8};
    }
    throw std::runtime_error(std::string("test HEIF has no box ") + type);
}

void heifCheck(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("test HEIF codec failed: ") + error.message);
}

// libheif's writer callback: userdata is the Bytes passed to heif_context_write, and each chunk is
// appended in the order libheif hands it over.
heif_error appendWritten(heif_context *, const void *data, std::size_t size, void *userdata)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    static_cast<Bytes *>(userdata)->insert(static_cast<Bytes *>(userdata)->end(), bytes,
                                           bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// One item, written into iinf, ipma and iloc alike.
struct Item
{
    std::uint16_t id;
    const char *type;
    // 1-based indexes into the properties.
    std::vector<int> properties;
    // Construction method 0 (an offset in the file, resolved when the file is laid out) or 1
    // (an offset in the "idat" box).
    int construction;
    std::uint32_t offset;
    std::uint32_t length;
};

// ftyp, meta (hdlr, pitm, iinf, iref, iprp, iloc, idat), then mdat: the boxes in the order
// libheif writes them. Items of construction method 0 point into `mdat`'s body.
Bytes heifFile(std::uint16_t primary, const std::vector<Item> &items,
               const std::vector<Bytes> &properties, const Bytes &references, const Bytes &idat,
               const Bytes &mdat)
{
    // Major brand "heic", minor version 0, compatible brands "mif1" and "heic": 24 bytes once
    // boxed.
    Bytes ftyp;
    putType(ftyp, "heic");
    put32(ftyp, 0);
    putType(ftyp, "mif1");
    putType(ftyp, "heic");
    const Bytes fileType = box("ftyp", ftyp);

    // Pre-defined 0, handler "pict", three reserved words, then a single zero byte as the empty
    // name.
    Bytes hdlr;
    put32(hdlr, 0);
    putType(hdlr, "pict");
    for (int i = 0; i < 3; ++i)
        put32(hdlr, 0);
    put8(hdlr, 0);
    Bytes pitm;
    put16(pitm, primary);
    Bytes iinf;
    put16(iinf, static_cast<unsigned>(items.size()));
    for (const Item &item : items) {
        Bytes infe;
        put16(infe, item.id);
        put16(infe, 0);
        putType(infe, item.type);
        put8(infe, 0);
        // infe version 2: the id, protection index 0, the item type, and an empty name.
        append(iinf, fullBox("infe", 2, 0, infe));
    }
    Bytes ipco;
    for (const Bytes &property : properties)
        append(ipco, property);
    Bytes ipma;
    // ipma version 0 with flags 0: a 32-bit entry count, then one-byte associations.
    put32(ipma, static_cast<std::uint32_t>(items.size()));
    for (const Item &item : items) {
        put16(ipma, item.id);
        put8(ipma, static_cast<unsigned>(item.properties.size()));
        for (const int index : item.properties)
            put8(ipma, 0x80 | static_cast<unsigned>(index));
    }
    const Bytes iprp = box("iprp", [&] {
        Bytes body = box("ipco", ipco);
        append(body, fullBox("ipma", 0, 0, ipma));
        return body;
    }());

    // The meta box's size does not depend on the offsets: lay it out once to learn where mdat's
    // body begins, then again with the offsets.
    auto meta = [&](std::uint32_t mdatBody) {
        Bytes iloc;
        // The high nibble is the offset size and the low nibble the length size, both 4 bytes.
        put8(iloc, 4 << 4 | 4); // 32-bit offsets and lengths
        put8(iloc, 0);          // no base offset, no index
        put16(iloc, static_cast<unsigned>(items.size()));
        for (const Item &item : items) {
            put16(iloc, item.id);
            // iloc version 1 carries the construction method, then data reference index 0 and a
            // single extent.
            put16(iloc, static_cast<unsigned>(item.construction));
            put16(iloc, 0);
            put16(iloc, 1);
            // Method 0 offsets count from the start of the file, so the item's offset into mdat's
            // body is shifted by where that body lands.
            put32(iloc, item.construction == 0 ? mdatBody + item.offset : item.offset);
            put32(iloc, item.length);
        }
        Bytes body = fullBox("hdlr", 0, 0, hdlr);
        append(body, fullBox("pitm", 0, 0, pitm));
        append(body, fullBox("iinf", 0, 0, iinf));
        if (!references.empty())
            append(body, fullBox("iref", 0, 0, references));
        append(body, iprp);
        append(body, fullBox("iloc", 1, 0, iloc));
        if (!idat.empty())
            append(body, box("idat", idat));
        return fullBox("meta", 0, 0, body);
    };
    // The ftyp box (24 bytes), the meta box, then mdat's own 8-byte header: with a 300-byte meta,
    // mdat's body starts at 332.
    const std::size_t mdatBody = fileType.size() + meta(0).size() + 8;
    Bytes file = fileType;
    append(file, meta(static_cast<std::uint32_t>(mdatBody)));
    append(file, box("mdat", mdat));
    return file;
}

Bytes ispe(std::uint32_t width, std::uint32_t height)
{
    Bytes body;
    put32(body, width);
    put32(body, height);
    return fullBox("ispe", 0, 0, body);
}

} // namespace

HevcTile hevcTile(int width, int height)
{
    const Raster rgb = patternRaster(width, height, 3);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heifCheck(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder));
    // Quality 50 on libheif's 0 to 100 scale.
    heif_encoder_set_lossy_quality(encoder, 50);
    // Large tiles take x265 seconds at its default pace; the bitstream's kind is all that
    // matters here.
    heifCheck(heif_encoder_set_parameter_string(encoder, "preset", "ultrafast"));
    heif_image *image = nullptr;
    heifCheck(heif_image_create(width, height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &image));
    // One interleaved plane at 8 bits a channel.
    heifCheck(heif_image_add_plane(image, heif_channel_interleaved, width, height, 8));
    int stride = 0;
    std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Copied row by row because the plane's stride may be wider than width * 3.
    for (int y = 0; y < height; ++y)
        std::memcpy(plane + static_cast<std::size_t>(y) * stride,
                    rgb.pixels.data() + static_cast<std::size_t>(y) * width * 3,
                    static_cast<std::size_t>(width) * 3);
    heif_image_handle *handle = nullptr;
    heifCheck(heif_context_encode_image(context, image, encoder, nullptr, &handle));
    Bytes file;
    // Writer API version 1, with appendWritten filling `file`.
    heif_writer writer{1, appendWritten};
    heifCheck(heif_context_write(context, &writer, &file));
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);

    // A file of one picture and nothing else: its data is all of mdat.
    HevcTile tile{.config = {}, .data = {}, .width = width, .height = height};
    const auto [configAt, configSize] = findBox(file, "hvcC");
    // Starting 8 bytes early keeps the hvcC box's own header, so the property is a whole box,
    // ready to go into ipco as it is.
    tile.config.assign(file.begin() + static_cast<long>(configAt - 8),
                       file.begin() + static_cast<long>(configAt + configSize));
    const auto [dataAt, dataSize] = findBox(file, "mdat");
    tile.data.assign(file.begin() + static_cast<long>(dataAt),
                     file.begin() + static_cast<long>(dataAt + dataSize));
    return tile;
}

Bytes heifGrid(const HevcTile &tile, const HeifGridLayout &layout)
{
    // Zero in the layout means the true size: 16 columns of 256-pixel tiles give 4096.
    const std::uint32_t canvasWidth =
        layout.canvasWidth ? layout.canvasWidth
                           : static_cast<std::uint32_t>(layout.columns * tile.width);
    const std::uint32_t canvasHeight = layout.canvasHeight
                                           ? layout.canvasHeight
                                           : static_cast<std::uint32_t>(layout.rows * tile.height);
    // 1 the coded tile's configuration, 2 the tile's size, 3 the grid's size.
    const std::vector<Bytes> properties = {
        tile.config,
        ispe(layout.tileClaimedWidth ? layout.tileClaimedWidth
                                     : static_cast<std::uint32_t>(tile.width),
             layout.tileClaimedHeight ? layout.tileClaimedHeight
                                      : static_cast<std::uint32_t>(tile.height)),
        ispe(layout.claimedWidth ? layout.claimedWidth : canvasWidth,
             layout.claimedHeight ? layout.claimedHeight : canvasHeight)};

    // The descriptor: version, flags (1: 32-bit sizes), rows - 1, columns - 1, the canvas.
    const bool wide = canvasWidth > 0xFFFF || canvasHeight > 0xFFFF;
    // Rows and columns are stored minus one in a byte each, so a 16 x 16 grid writes 15 and 15.
    Bytes descriptor = {0, wide ? std::uint8_t{1} : std::uint8_t{0},
                        static_cast<std::uint8_t>(layout.rows - 1),
                        static_cast<std::uint8_t>(layout.columns - 1)};
    for (const std::uint32_t side : {canvasWidth, canvasHeight}) {
        if (wide)
            put32(descriptor, side);
        else
            put16(descriptor, side);
    }

    const std::uint16_t gridId = 1;
    // The grid item holds the descriptor in idat (construction 1, offset 0) and takes only
    // property 3, the grid's size.
    std::vector<Item> items = {
        {gridId, "grid", {3}, 1, 0, static_cast<std::uint32_t>(descriptor.size())}};
    Bytes dimg;
    put16(dimg, gridId);
    // The dimg reference runs from the grid to its tiles: first the count, then the tile ids in
    // order.
    put16(dimg, static_cast<unsigned>(layout.columns * layout.rows));
    // mdat starts with one copy of the tile; the loop appends another for each further tile unless
    // the data is shared.
    Bytes mdat = tile.data;
    for (int i = 0; i < layout.columns * layout.rows; ++i) {
        const auto id = static_cast<std::uint16_t>(2 + i);
        const auto length = static_cast<std::uint32_t>(tile.data.size());
        // Tile ids count from 2. With sharedData every tile points at offset 0, the one copy;
        // otherwise tile i starts at i times the tile's length.
        items.push_back({id, "hvc1", {1, 2}, 0, layout.sharedData ? 0 : length * i, length});
        put16(dimg, id);
        if (!layout.sharedData && i > 0)
            append(mdat, tile.data);
    }
    return heifFile(gridId, items, properties, box("dimg", dimg), descriptor, mdat);
}

Bytes heifCoded(const HevcTile &tile, std::uint32_t claimedWidth, std::uint32_t claimedHeight)
{
    const std::vector<Bytes> properties = {
        tile.config,
        ispe(claimedWidth ? claimedWidth : static_cast<std::uint32_t>(tile.width),
             claimedHeight ? claimedHeight : static_cast<std::uint32_t>(tile.height))};
    // A single coded item, id 1 and primary, whose data is all of mdat.
    return heifFile(1, {{1, "hvc1", {1, 2}, 0, 0, static_cast<std::uint32_t>(tile.data.size())}},
                    properties, {}, {}, tile.data);
}

const Bytes &slowHeifGrid()
{
    // Built on the first call only: 256 tiles of 256 x 256 make a 4096 x 4096 canvas.
    static const Bytes file =
        heifGrid(hevcTile(256, 256), {.columns = 16, .rows = 16, .sharedData = false});
    return file;
}

const Bytes &slowHeifCoded()
{
    // One 2048 x 1536 coded picture, encoded on the first call and reused after.
    static const Bytes file = heifCoded(hevcTile(2048, 1536));
    return file;
}

} // namespace quorvant::test
