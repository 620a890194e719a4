// SPDX-License-Identifier: GPL-3.0-or-later
#include "format_fixtures.h"

#include <csetjmp>
#include <cstring>
#include <stdexcept>

#include <libheif/heif.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace quorvant::test {

namespace {

// libpng's write callback appends each block to the Bytes given to png_set_write_fn, so the file
// builds up in memory.
void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto *out = static_cast<Bytes *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// There is nothing to flush for an in-memory buffer.
void pngFlush(png_structp) {}

// The Exif block a fixture carries: its own, or one telling its orientation; none.
Bytes exifOf(const FixtureExtras &extras)
{
    if (!extras.exif.empty())
        return extras.exif;
    return extras.exifOrientation != 0 ? exifTiff(extras.exifOrientation) : Bytes{};
}

// The input to writePng: rows must hold height rows packed back to back, each as long as libpng's
// row size for this width, colour type and bit depth.
struct PngPicture
{
    int width = 0, height = 0, colourType = PNG_COLOR_TYPE_RGB, bitDepth = 8;
    bool interlaced = false;
    std::vector<png_color> palette{};
    std::vector<png_byte> transparency{};
    Bytes rows{}; // packed rows, big-endian samples for 16 bits
};

Bytes writePng(const PngPicture &picture, const FixtureExtras &extras)
{
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by longjmp to here; the structs are freed and the failure becomes an
    // exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("test PNG encoder failed");
    }
    png_set_write_fn(png, &out, pngWrite, pngFlush);
    png_set_IHDR(png, info, picture.width, picture.height, picture.bitDepth, picture.colourType,
                 picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!picture.palette.empty())
        png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
    if (!picture.transparency.empty())
        png_set_tRNS(png, info, picture.transparency.data(),
                     static_cast<int>(picture.transparency.size()), nullptr);
    if (!extras.iccProfile.empty())
        png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, extras.iccProfile.data(),
                     static_cast<png_uint_32>(extras.iccProfile.size()));
    Bytes exif = exifOf(extras);
    if (!exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()), exif.data());
    // The XMP goes in an uncompressed iTXt chunk under the key that XMP in PNG uses. key and xmp
    // are local copies because png_text takes non-const char pointers.
    png_text text{};
    std::string key = "XML:com.adobe.xmp";
    std::string xmp = extras.xmp;
    if (!xmp.empty()) {
        text.compression = PNG_ITXT_COMPRESSION_NONE;
        text.key = key.data();
        text.text = xmp.data();
        text.itxt_length = xmp.size();
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    // Asked of libpng after the header is set, so 16-bit and alpha rows get the right length;
    // width 10 RGB at 16 bits gives 60 bytes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height));
    for (std::size_t y = 0; y < rows.size(); ++y)
        rows[y] = const_cast<png_bytep>(picture.rows.data()) + rowBytes * y;
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A rounded 2:5:1 weighted mean of red, green and blue; (255, 0, 0) gives (510 + 4) / 8 = 64.
std::uint8_t gray(const std::uint8_t *rgb)
{
    return static_cast<std::uint8_t>((rgb[0] * 2 + rgb[1] * 5 + rgb[2] + 4) / 8);
}

// Adds an alpha channel to a 3-channel raster: opaque, or with gradient a ramp from 0 at the left
// column to 255 at the right. Width 5 gives 0, 63, 127, 191, 255, and a raster one pixel wide
// divides by 1 instead of 0.
Raster withAlpha(const Raster &rgb, bool gradient)
{
    Raster rgba{rgb.width, rgb.height, 4, {}};
    for (int y = 0; y < rgb.height; ++y) {
        for (int x = 0; x < rgb.width; ++x) {
            const std::uint8_t *p = rgb.pixel(x, y);
            const auto a = gradient
                               ? static_cast<std::uint8_t>(x * 255 / std::max(rgb.width - 1, 1))
                               : std::uint8_t{255};
            rgba.pixels.insert(rgba.pixels.end(), {p[0], p[1], p[2], a});
        }
    }
    return rgba;
}

// Encodes RGBA with libwebp's simple API, lossy at quality 80 or lossless; a size of 0 is
// libwebp's failure. The encoder's buffer is copied, then freed with WebPFree.
Bytes webpBytes(const Raster &rgba, bool lossless)
{
    std::uint8_t *out = nullptr;
    const int stride = rgba.width * 4;
    const std::size_t size =
        lossless
            ? WebPEncodeLosslessRGBA(rgba.pixels.data(), rgba.width, rgba.height, stride, &out)
            : WebPEncodeRGBA(rgba.pixels.data(), rgba.width, rgba.height, stride, 80, &out);
    if (size == 0)
        throw std::runtime_error("test WebP encoder failed");
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// Assembles and then deletes the mux, so callers hand it over. The assembled data is copied before
// it is cleared.
Bytes assembled(WebPMux *mux)
{
    WebPData data{};
    if (WebPMuxAssemble(mux, &data) != WEBP_MUX_OK)
        throw std::runtime_error("test WebP muxer failed");
    Bytes bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPMuxDelete(mux);
    return bytes;
}

// Empty chunks are skipped, so an unset extra adds nothing. Copy flag 1 makes the mux keep its own
// copy of the bytes.
void setChunk(WebPMux *mux, const char *name, const std::uint8_t *bytes, std::size_t size)
{
    const WebPData data{bytes, size};
    if (size > 0 && WebPMuxSetChunk(mux, name, &data, 1) != WEBP_MUX_OK)
        throw std::runtime_error("test WebP muxer refused a chunk");
}

// A two-frame animation on a width × height canvas, with a loop count of 0, which loops for ever.
Bytes animation(int width, int height)
{
    WebPMux *mux = WebPMuxNew();
    WebPMuxSetCanvasSize(mux, width, height);
    const WebPMuxAnimParams params{0xFF00FF00, 0};
    WebPMuxSetAnimationParams(mux, &params);
    // The first frame covers part of the canvas; the second all of it, and is not taken.
    const Bytes first = webpBytes(withAlpha(patternRaster(width / 2, height / 2, 3), true), true);
    const Bytes second = webpBytes(withAlpha(patternRaster(width, height, 3, 7), false), true);
    WebPMuxFrameInfo frame{};
    frame.bitstream = {first.data(), first.size()};
    // The first frame is half the canvas at offset (4, 2): on a 40 × 20 canvas it covers 20 × 10
    // pixels from column 4, row 2.
    frame.x_offset = 4;
    frame.y_offset = 2;
    frame.duration = 100;
    frame.id = WEBP_CHUNK_ANMF;
    frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
    frame.blend_method = WEBP_MUX_BLEND;
    WebPMuxPushFrame(mux, &frame, 1);
    // The same frame info is reused, so the second frame keeps the duration, disposal and blending
    // and only moves to the origin.
    frame.bitstream = {second.data(), second.size()};
    frame.x_offset = frame.y_offset = 0;
    WebPMuxPushFrame(mux, &frame, 1);
    return assembled(mux);
}

// The first frame on its canvas, as libwebp's own animation decoder shows it.
Raster firstFrame(const Bytes &file)
{
    // Only the first GetNext is taken, which gives the first frame composited onto the full
    // canvas, canvas width × height × 4 bytes.
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&data, &options);
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    std::uint8_t *pixels = nullptr;
    int timestamp = 0;
    if (!decoder || !WebPAnimDecoderGetNext(decoder, &pixels, &timestamp))
        throw std::runtime_error("test WebP animation decoder failed");
    Raster rgba{static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height), 4, {}};
    // The decoder owns the canvas buffer, so the pixels are copied before WebPAnimDecoderDelete.
    rgba.pixels.assign(pixels, pixels + std::size_t{info.canvas_width} * info.canvas_height * 4);
    WebPAnimDecoderDelete(decoder);
    return rgba;
}

// Turns any libheif error into an exception that carries libheif's message.
void heifCheck(const heif_error &error)
{
    if (error.code != heif_error_Ok)
        throw std::runtime_error(std::string("test HEIF codec failed: ") + error.message);
}

// libheif's writer callback appends to the Bytes passed as userdata and reports success.
heif_error heifWrite(heif_context *, const void *data, std::size_t size, void *userdata)
{
    auto *out = static_cast<Bytes *>(userdata);
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    out->insert(out->end(), bytes, bytes + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// 10-bit 4:2:0 planes, as phones write them.
heif_image *tenBitPicture(const Raster &rgba)
{
    heif_image *image = nullptr;
    heifCheck(heif_image_create(rgba.width, rgba.height, heif_colorspace_YCbCr, heif_chroma_420,
                                &image));
    // Chroma planes are half size rounded up: width 5 gives 3 columns, which read source columns
    // 0, 2 and 4.
    const int chromaWidth = (rgba.width + 1) / 2, chromaHeight = (rgba.height + 1) / 2;
    const std::pair<heif_channel, int> planes[] = {
        {heif_channel_Y, 0}, {heif_channel_Cb, 1}, {heif_channel_Cr, 2}};
    for (const auto &[channel, c] : planes) {
        const int w = c == 0 ? rgba.width : chromaWidth, h = c == 0 ? rgba.height : chromaHeight;
        heifCheck(heif_image_add_plane(image, channel, w, h, 10));
        int stride = 0;
        std::uint8_t *plane = heif_image_get_plane(image, channel, &stride);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const std::uint8_t *p = rgba.pixel(c == 0 ? x : x * 2, c == 0 ? y : y * 2);
                // The values stay within 10 bits. Luma is green × 3 plus red / 2, at most 765 +
                // 127 = 892, and chroma is 384 plus half of channel 0 for Cb or channel 2 for Cr,
                // at most 511; c - 1 + (c == 2) gives 0 for c = 1 and 2 for c = 2.
                const unsigned v =
                    c == 0 ? p[1] * 3u + p[0] / 2u : 384u + p[c - 1 + (c == 2)] / 2u;
                // Two bytes per sample, low byte first.
                std::uint8_t *at = plane + static_cast<std::size_t>(stride) * y + x * 2;
                at[0] = static_cast<std::uint8_t>(v);
                at[1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
    }
    return image;
}

// HevcTenBits takes the planar YCbCr path. The other kinds get one interleaved 8-bit plane, RGBA
// for HevcAlpha and RGB otherwise.
heif_image *heifPicture(HeifKind kind, const Raster &rgba)
{
    if (kind == HeifKind::HevcTenBits)
        return tenBitPicture(rgba);
    const bool tenBits = kind == HeifKind::HevcTenBits;
    const bool alpha = kind == HeifKind::HevcAlpha;
    const heif_chroma chroma = tenBits ? heif_chroma_interleaved_RRGGBB_LE
                               : alpha ? heif_chroma_interleaved_RGBA
                                       : heif_chroma_interleaved_RGB;
    heif_image *image = nullptr;
    heifCheck(heif_image_create(rgba.width, rgba.height, heif_colorspace_RGB, chroma, &image));
    heifCheck(heif_image_add_plane(image, heif_channel_interleaved, rgba.width, rgba.height,
                                   tenBits ? 10 : 8));
    int stride = 0;
    std::uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgba.height; ++y) {
        std::uint8_t *row = plane + static_cast<std::size_t>(stride) * y;
        for (int x = 0; x < rgba.width; ++x) {
            const std::uint8_t *p = rgba.pixel(x, y);
            if (tenBits) {
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = p[c] * 4u + static_cast<unsigned>((x + y + c) & 3);
                    row[(x * 3 + c) * 2] = static_cast<std::uint8_t>(v);
                    row[(x * 3 + c) * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
                }
            } else {
                // Copies four bytes per pixel with alpha, otherwise three, so the raster's alpha
                // byte is dropped and each pixel packs into 3 bytes of the row.
                std::memcpy(row + x * (alpha ? 4 : 3), p, alpha ? 4 : 3);
            }
        }
    }
    return image;
}

// The primary image as libheif's own decode gives it (what heif-convert writes).
Raster heifDecoded(const Bytes &file)
{
    // The file is read without a copy, so file must outlive the context, which is freed below.
    heif_context *context = heif_context_alloc();
    heifCheck(
        heif_context_read_from_memory_without_copy(context, file.data(), file.size(), nullptr));
    heif_image_handle *handle = nullptr;
    heifCheck(heif_context_get_primary_image_handle(context, &handle));
    heif_decoding_options *options = heif_decoding_options_alloc();
    // Deeper images are brought down to 8 bits, so every kind fits an 8-bit RGBA raster.
    options->convert_hdr_to_8bit = 1;
    heif_image *image = nullptr;
    heifCheck(heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                options));
    heif_decoding_options_free(options);
    Raster rgba{heif_image_get_width(image, heif_channel_interleaved),
                heif_image_get_height(image, heif_channel_interleaved),
                4,
                {}};
    int stride = 0;
    const std::uint8_t *plane =
        heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    // Copies width × 4 bytes of each row and leaves out any padding that the stride adds.
    for (int y = 0; y < rgba.height; ++y)
        rgba.pixels.insert(rgba.pixels.end(), plane + static_cast<std::size_t>(stride) * y,
                           plane + static_cast<std::size_t>(stride) * y + rgba.width * 4);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
    return rgba;
}

} // namespace

namespace {

// Declared ahead of its definition because heifFixture and heifOf use it first.
Bytes heifBytes(HeifKind kind, const Raster &rgba, const FixtureExtras &extras, int orientation);

} // namespace

// The expected picture is libheif's own decode laid over white, since the encode at quality 90 is
// lossy. The pattern gets an alpha gradient only for HevcAlpha and is opaque otherwise.
Fixture heifFixture(HeifKind kind, int width, int height, const FixtureExtras &extras,
                    int orientation)
{
    const Raster rgba = withAlpha(patternRaster(width, height, 3), kind == HeifKind::HevcAlpha);
    const Bytes file = heifBytes(kind, rgba, extras, orientation);
    return {file, overWhite(heifDecoded(file))};
}

// Decodes with libwebp scaling to width × height, copies the RGBA output before WebPFreeDecBuffer
// frees it, then lays it over white.
Raster webpDecodedAt(const Bytes &file, int width, int height)
{
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
    config.output.colorspace = MODE_RGBA;
    if (WebPDecode(file.data(), file.size(), &config) != VP8_STATUS_OK)
        throw std::runtime_error("test WebP decoder failed");
    Raster rgba{width, height, 4,
                Bytes(config.output.u.RGBA.rgba,
                      config.output.u.RGBA.rgba + std::size_t(width) * height * 4)};
    WebPFreeDecBuffer(&config.output);
    return overWhite(rgba);
}

// PngPicture's defaults make this 8-bit RGB and not interlaced, so rgb must have 3 channels for
// its rows to match libpng's row size.
Bytes pngOf(const Raster &rgb)
{
    return writePng({.width = rgb.width, .height = rgb.height, .rows = rgb.pixels}, {});
}

// Lossy WebP at quality 90 from a 3-channel raster, with a stride of 3 bytes per pixel.
Bytes webpOf(const Raster &rgb)
{
    std::uint8_t *out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(rgb.pixels.data(), rgb.width, rgb.height, rgb.width * 3, 90, &out);
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

// heifBytes takes an RGBA raster, so opaque alpha is added; the file gets orientation 1 and no
// extras.
Bytes heifOf(const Raster &rgb, bool av1)
{
    return heifBytes(av1 ? HeifKind::Av1 : HeifKind::Hevc, withAlpha(rgb, false), {}, 1);
}

namespace {

// Encodes one primary image with libheif's HEVC or AV1 encoder at lossy quality 90, and AV1 is
// also given speed 8.
Bytes heifBytes(HeifKind kind, const Raster &rgba, const FixtureExtras &extras, int orientation)
{
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    const bool av1 = kind == HeifKind::Av1;
    heifCheck(heif_context_get_encoder_for_format(
        context, av1 ? heif_compression_AV1 : heif_compression_HEVC, &encoder));
    heif_encoder_set_lossy_quality(encoder, 90);
    if (av1) {
        heif_encoder_set_parameter_integer(encoder, "speed", 8);
    }
    heif_image *image = heifPicture(kind, rgba);
    if (!extras.iccProfile.empty())
        heifCheck(heif_image_set_raw_color_profile(image, "prof", extras.iccProfile.data(),
                                                   extras.iccProfile.size()));
    heif_encoding_options *options = heif_encoding_options_alloc();
    // The orientation goes to libheif as an encoding option, and the pixels are encoded as given.
    options->image_orientation = static_cast<heif_orientation>(orientation);
    heif_image_handle *handle = nullptr;
    heifCheck(heif_context_encode_image(context, image, encoder, options, &handle));
    // A thumbnail no larger than heifThumbnail on either side is encoded from the same image and
    // linked to the primary; only its handle is released here.
    if (extras.heifThumbnail > 0) {
        heif_image_handle *thumbnail = nullptr;
        heifCheck(heif_context_encode_thumbnail(context, image, handle, encoder, options,
                                                extras.heifThumbnail, &thumbnail));
        if (thumbnail)
            heif_image_handle_release(thumbnail);
    }
    heif_encoding_options_free(options);
    // Exif and XMP are attached to the primary image's handle after it is encoded.
    if (const Bytes exif = exifOf(extras); !exif.empty())
        heifCheck(heif_context_add_exif_metadata(context, handle, exif.data(),
                                                 static_cast<int>(exif.size())));
    if (!extras.xmp.empty())
        heifCheck(heif_context_add_XMP_metadata(context, handle, extras.xmp.data(),
                                                static_cast<int>(extras.xmp.size())));
    Bytes file;
    // Writer API version 1, with heifWrite appending to file.
    heif_writer writer{1, heifWrite};
    heifCheck(heif_context_write(context, &writer, &file));
    heif_image_handle_release(handle);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return file;
}

} // namespace

// Still kinds encode the pattern with or without the alpha ramp, and Animated builds the two-frame
// animation. Any extras are added next, and the expected picture is libwebp's own decode laid over
// white, which is the first frame for the animation.
Fixture webpFixture(WebpKind kind, int width, int height, const FixtureExtras &extras)
{
    Bytes file;
    const Raster rgb = patternRaster(width, height, 3);
    switch (kind) {
    case WebpKind::Lossy:
    case WebpKind::Lossless:
        file = webpBytes(withAlpha(rgb, false), kind == WebpKind::Lossless);
        break;
    case WebpKind::LossyAlpha:
    case WebpKind::LosslessAlpha:
        file = webpBytes(withAlpha(rgb, true), kind == WebpKind::LosslessAlpha);
        break;
    case WebpKind::Animated:
        file = animation(width, height);
        break;
    }
    const Bytes exif = exifOf(extras);
    // The mux is built only when there is an extra to add, so plain fixtures keep the encoder's
    // bytes unchanged.
    if (!exif.empty() || !extras.iccProfile.empty() || !extras.xmp.empty()) {
        const WebPData data{file.data(), file.size()};
        // Copy flag 1 makes the mux keep its own copy, so file can be replaced by the assembled
        // result.
        WebPMux *mux = WebPMuxCreate(&data, 1);
        setChunk(mux, "EXIF", exif.data(), exif.size());
        setChunk(mux, "ICCP", extras.iccProfile.data(), extras.iccProfile.size());
        setChunk(mux, "XMP ", reinterpret_cast<const std::uint8_t *>(extras.xmp.data()),
                 extras.xmp.size());
        file = assembled(mux);
    }
    Raster decoded;
    if (kind == WebpKind::Animated) {
        decoded = firstFrame(file);
    } else {
        int w = 0, h = 0;
        std::uint8_t *pixels = WebPDecodeRGBA(file.data(), file.size(), &w, &h);
        decoded = {w, h, 4, Bytes(pixels, pixels + std::size_t(w) * h * 4)};
        WebPFree(pixels);
    }
    return {file, overWhite(decoded)};
}

// Lays RGBA over white with rounding: each channel becomes (v × a + 255 × (255 − a) + 127) / 255.
// For v = 0 at a = 128 that is (32385 + 127) / 255 = 127; opaque pixels keep their value and clear
// ones become 255.
Raster overWhite(const Raster &rgba)
{
    Raster out{rgba.width, rgba.height, 3, {}};
    out.pixels.reserve(static_cast<std::size_t>(rgba.width) * rgba.height * 3);
    // Stops at the last whole 4-byte pixel.
    for (std::size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) {
        const unsigned a = rgba.pixels[i + 3];
        for (int c = 0; c < 3; ++c)
            out.pixels.push_back(
                static_cast<std::uint8_t>((rgba.pixels[i + c] * a + 255 * (255 - a) + 127) / 255));
    }
    return out;
}

// Keeps exifSegment's data from its seventh byte on; this is the block that PNG's eXIf chunk and
// the WebP and HEIF metadata setters receive here.
Bytes exifTiff(int orientation)
{
    const Segment segment = exifSegment(orientation);
    return Bytes(segment.data.begin() + 6, segment.data.end());
}

// A profile of size bytes with big-endian header fields for size, version, class, colour space,
// connection space and signature, the illuminant and a tag count of zero, then filler. size must
// be at least 132 so that the tag count's 4 bytes fit.
Bytes plausibleIccProfile(std::size_t size)
{
    Bytes b(size, 0);
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    auto putText = [&](std::size_t at, const char *text) { std::memcpy(&b[at], text, 4); };
    put32(0, static_cast<std::uint32_t>(size));
    put32(8, 0x02100000);
    putText(12, "mntr");
    putText(16, "RGB ");
    putText(20, "XYZ ");
    putText(36, "acsp");
    // The D50 illuminant, which the header must name.
    put32(68, 0x0000F6D6);
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    put32(128, 0); // no tags
    // The filler from byte 132 on is i × 7 cut to a byte, so the bytes vary along the profile.
    for (std::size_t i = 132; i < size; ++i)
        b[i] = static_cast<std::uint8_t>(i * 7);
    return b;
}

namespace {

// Builds the PNG and the RGB picture an exact 8-bit decode of it should give: 16-bit samples
// rounded to 8 bits, gray spread over three channels, and palette or alpha colours laid over
// white.
Fixture pngPictureOf(PngKind kind, int width, int height, const FixtureExtras &extras,
                     bool interlaced)
{
    const Raster rgb = patternRaster(width, height, 3);
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    PngPicture picture{.width = width, .height = height};
    Raster expected{width, height, 3, {}};
    expected.pixels.reserve(pixels * 3);
    auto pixelAt = [&](std::size_t i) { return rgb.pixels.data() + i * 3; };
    // The low byte of a 16-bit sample: decides its rounding to 8 bits.
    auto lowByte = [&](std::size_t i, int c) {
        // For example, pixel 1 on channel 2 gives (97 + 122) & 0xFF = 219.
        return static_cast<unsigned>((i * 97 + c * 61) & 0xFF);
    };
    // The nearest 8-bit value of a 16-bit sample: 51328 (200 × 256 + 128) gives (13088640 + 32767)
    // / 65535 = 200, and 65535 gives 255.
    auto rounded16 = [](unsigned v) {
        return static_cast<std::uint8_t>((v * 255 + 32767) / 65535);
    };
    switch (kind) {
    case PngKind::Rgb8:
    case PngKind::Interlaced:
        picture.interlaced = kind == PngKind::Interlaced;
        picture.rows = rgb.pixels;
        // 8-bit RGB decodes exactly, so the expected picture is the pattern itself.
        expected = rgb;
        break;
    case PngKind::Rgb16:
        picture.bitDepth = 16;
        for (std::size_t i = 0; i < pixels; ++i) {
            for (int c = 0; c < 3; ++c) {
                // The pattern's byte becomes the high byte, so the picture shows the pattern up to
                // rounding.
                const unsigned v = pixelAt(i)[c] * 256u + lowByte(i, c);
                picture.rows.push_back(static_cast<std::uint8_t>(v >> 8));
                picture.rows.push_back(static_cast<std::uint8_t>(v));
                expected.pixels.push_back(rounded16(v));
            }
        }
        break;
    case PngKind::Gray:
    case PngKind::Gray16:
        // One gray sample per pixel, either the 8-bit mean or the 16-bit value built from it; the
        // expected picture repeats the shown value in all three channels.
        picture.colourType = PNG_COLOR_TYPE_GRAY;
        picture.bitDepth = kind == PngKind::Gray16 ? 16 : 8;
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t g = gray(pixelAt(i));
            std::uint8_t shown = g;
            if (kind == PngKind::Gray16) {
                const unsigned v = g * 256u + lowByte(i, 0);
                picture.rows.push_back(static_cast<std::uint8_t>(v >> 8));
                picture.rows.push_back(static_cast<std::uint8_t>(v));
                shown = rounded16(v);
            } else {
                picture.rows.push_back(g);
            }
            expected.pixels.insert(expected.pixels.end(), {shown, shown, shown});
        }
        break;
    case PngKind::Palette:
    case PngKind::PaletteAlpha: {
        picture.colourType = PNG_COLOR_TYPE_PALETTE;
        // A full 256-entry palette indexed by each pixel's gray value, so every index in use has
        // an entry; entry i is (i, 255 − i, i × 5 mod 256).
        for (int i = 0; i < 256; ++i)
            picture.palette.push_back({static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                                       static_cast<png_byte>((i * 5) & 0xFF)});
        if (kind == PngKind::PaletteAlpha) {
            // With PaletteAlpha each entry gets a tRNS alpha of i × 3 mod 256, so index 100 gets
            // 44.
            for (int i = 0; i < 256; ++i)
                picture.transparency.push_back(static_cast<png_byte>((i * 3) & 0xFF));
        }
        Raster rgba{width, height, 4, {}};
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t index = gray(pixelAt(i));
            picture.rows.push_back(index);
            const png_color &c = picture.palette[index];
            const std::uint8_t a =
                picture.transparency.empty() ? 255 : picture.transparency[index];
            rgba.pixels.insert(rgba.pixels.end(), {c.red, c.green, c.blue, a});
        }
        expected = overWhite(rgba);
        break;
    }
    case PngKind::Alpha: {
        // Each row carries the alpha ramp from left to right: at width 5, column x gets x × 255 /
        // 4.
        picture.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
        Raster rgba{width, height, 4, {}};
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t *p = pixelAt(i);
            // Opaque, clear and every step between, across the picture.
            const auto a = static_cast<std::uint8_t>((i % static_cast<std::size_t>(width)) * 255 /
                                                     std::max(width - 1, 1));
            rgba.pixels.insert(rgba.pixels.end(), {p[0], p[1], p[2], a});
        }
        picture.rows = rgba.pixels;
        expected = overWhite(rgba);
        break;
    }
    }
    // Either the Interlaced kind or the caller's flag turns interlacing on, so
    // interlacedPngFixture can interlace any kind.
    picture.interlaced = picture.interlaced || interlaced;
    return {writePng(picture, extras), expected};
}

} // namespace

Fixture pngFixture(PngKind kind, int width, int height, const FixtureExtras &extras)
{
    return pngPictureOf(kind, width, height, extras, false);
}

// Interlaced fixtures carry no extras.
Fixture interlacedPngFixture(PngKind kind, int width, int height)
{
    return pngPictureOf(kind, width, height, {}, true);
}

} // namespace quorvant::test
