// SPDX-License-Identifier: GPL-3.0-or-later
#include "png_reader.h"

#include "base/error.h"
#include "picture_reader_support.h"
#include "source_file.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include <png.h>
#include <unistd.h>
#include <zlib.h>

namespace quorvant {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// What libpng may hold while it reads the chunks before the pixels: its structures, zlib's
// window, and one ancillary chunk (a colour profile, Exif) of at most kMaxChunkBytes.
constexpr std::size_t kMaxChunkBytes = 8 << 20;
constexpr std::size_t kHeaderMemory = kMaxChunkBytes + (1 << 20);
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::string_view kXmpKeyword = "XML:com.adobe.xmp";
// Beside it, with metadata kept: the XMP packet, inflated no further than one byte past what an
// output keeps, and zlib's state and window for inflating it.
constexpr std::size_t kXmpMemory = kMaxXmpBytes + 1 + (64 << 10);
// What libpng may still read once the last row is out, to check that the data ends there: it
// reads IDAT data in pieces of PNG_IDAT_READ_SIZE, and a sound stream ends within the piece
// after the last row's, with its checksum and perhaps an empty IDAT's header. Past this, the
// rest is not read: an 8 x 8 picture followed by a gigabyte of compressed zeros would otherwise
// keep the reader inflating for seconds.
constexpr std::size_t kTrailingBytes = 2 * PNG_IDAT_READ_SIZE;

// libpng's state with plain fields only: libpng leaves its calls by longjmp on any error, so
// everything its callbacks touch must survive a jump without a destructor to run.
struct PngState
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    int fd = -1;
    off_t offset = 0;
    const std::stop_token *stop = nullptr;
    // Bytes libpng holds now, and what it may hold: past it an allocation fails, and so does
    // the decode.
    std::size_t used = 0;
    std::size_t limit = kHeaderMemory;
    bool stopped = false;
    bool outOfMemory = false;
    int systemErrno = 0;
    char message[256] = {};
    char firstWarning[256] = {};
    std::uint8_t buffer[kReadChunk];
    std::size_t bufferStart = 0;
    std::size_t bufferEnd = 0;
    // The first XMP packet goes here, when metadata is kept; nullptr otherwise.
    std::optional<std::string> *xmp = nullptr;
    // The checksum of the chunk libpng read last, as the file gives it.
    std::uint8_t chunkCrc[4] = {};
    // Set once rows are read: what tells when the picture is complete.
    bool decoding = false;
    bool interlaced = false;
    png_uint_32 height = 0;
    // Bytes read since every row was out, and whether reading stopped at kTrailingBytes.
    std::size_t trailing = 0;
    bool restLeftUnread = false;
};

// A header before each block libpng allocates, to give back its size when freed.
constexpr std::size_t kAllocHeader = alignof(std::max_align_t);

png_voidp pngMalloc(png_structp png, png_alloc_size_t size)
{
    auto *state = static_cast<PngState *>(png_get_mem_ptr(png));
    if (size > state->limit || state->limit - size < state->used + kAllocHeader) {
        state->outOfMemory = true;
        return nullptr; // libpng fails with "Out of memory", and we tell the budget's words
    }
    auto *block = static_cast<std::uint8_t *>(std::malloc(size + kAllocHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    state->used += size + kAllocHeader;
    return block + kAllocHeader;
}

void pngFree(png_structp png, png_voidp pointer)
{
    if (!pointer)
        return;
    auto *state = static_cast<PngState *>(png_get_mem_ptr(png));
    auto *block = static_cast<std::uint8_t *>(pointer) - kAllocHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    state->used -= size + kAllocHeader;
    std::free(block);
}

[[noreturn]] void pngFail(png_structp png, png_const_charp message)
{
    auto *state = static_cast<PngState *>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message);
    png_longjmp(png, 1);
}

void pngWarn(png_structp png, png_const_charp message)
{
    auto *state = static_cast<PngState *>(png_get_error_ptr(png));
    if (state->firstWarning[0] == '\0')
        std::snprintf(state->firstWarning, sizeof state->firstWarning, "%s", message);
}

// Whether libpng has handed out every row, so that what it reads now only checks that the data
// ends there. Without libpng's interlace handling its pass is 7 after the last one.
bool pictureComplete(const PngState &state)
{
    if (!state.decoding)
        return false;
    return state.interlaced ? png_get_current_pass_number(state.png) >= 7
                            : png_get_current_row_number(state.png) >= state.height;
}

// Reads the file as a stream, a chunk at a time, looking at the stop between chunks.
void pngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto *state = static_cast<PngState *>(png_get_io_ptr(png));
    if (pictureComplete(*state)) {
        if (length > kTrailingBytes - state->trailing) {
            state->restLeftUnread = true;
            png_chunk_warning(png, "Too much image data");
            png_error(png, "the rest left unread");
        }
        state->trailing += length;
    }
    // libpng reads a checksum in one call, just before it hands the chunk to a callback.
    const bool checksum = (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_CRC &&
                          length == sizeof state->chunkCrc;
    const png_bytep start = data;
    while (length > 0) {
        if (state->stop->stop_requested()) {
            state->stopped = true;
            png_error(png, "stopped");
        }
        if (state->bufferStart == state->bufferEnd) {
            ssize_t n;
            do {
                n = ::pread(state->fd, state->buffer, sizeof state->buffer, state->offset);
            } while (n < 0 && errno == EINTR);
            if (n < 0) {
                state->systemErrno = errno;
                png_error(png, "read failed");
            }
            if (n == 0)
                png_error(png, "the file ends before the picture does");
            state->offset += n;
            state->bufferStart = 0;
            state->bufferEnd = static_cast<std::size_t>(n);
        }
        const std::size_t take = std::min(length, state->bufferEnd - state->bufferStart);
        std::memcpy(data, state->buffer + state->bufferStart, take);
        state->bufferStart += take;
        data += take;
        length -= take;
    }
    if (checksum)
        std::memcpy(state->chunkCrc, start, sizeof state->chunkCrc);
}

// How reading an XMP iTXt chunk went.
struct XmpOutcome
{
    // Why the packet was left out, in libpng's words for a damaged text chunk; nullptr when it
    // was taken, or the chunk holds none.
    const char *damage = nullptr;
    bool outOfMemory = false;
};

// Inflates at most `into.size()` bytes of a zlib stream into `into`, which is cut to what came.
XmpOutcome inflateBounded(std::span<const std::uint8_t> compressed, std::string &into)
{
    z_stream zlib{};
    if (inflateInit(&zlib) != Z_OK)
        return {.outOfMemory = true};
    zlib.next_in = const_cast<Bytef *>(compressed.data());
    zlib.avail_in = static_cast<uInt>(compressed.size());
    zlib.next_out = reinterpret_cast<Bytef *>(into.data());
    zlib.avail_out = static_cast<uInt>(into.size());
    const int result = inflate(&zlib, Z_NO_FLUSH);
    const bool full = zlib.avail_out == 0;
    into.resize(into.size() - zlib.avail_out);
    XmpOutcome outcome;
    if (result == Z_MEM_ERROR)
        outcome.outOfMemory = true;
    else if (result == Z_DATA_ERROR || result == Z_NEED_DICT)
        outcome.damage = zlib.msg ? zlib.msg : "damaged";
    else if (result != Z_STREAM_END && !full)
        outcome.damage = "truncated"; // the chunk ends before the stream does
    inflateEnd(&zlib);
    return outcome;
}

// Takes the text of an iTXt chunk keyed as XMP into `xmp`. Only kMaxXmpBytes + 1 bytes of it are
// inflated: a longer packet is kept cut there, and keepMetadata leaves it out as too large, so a
// small chunk that inflates to gigabytes costs no more than a packet an output keeps.
XmpOutcome takeXmpChunk(std::span<const std::uint8_t> data,
                        std::optional<std::string> &xmp) noexcept
{
    const auto keyEnd = std::find(data.begin(), data.end(), 0);
    if (keyEnd == data.end() ||
        std::string_view(reinterpret_cast<const char *>(data.data()),
                         static_cast<std::size_t>(keyEnd - data.begin())) != kXmpKeyword)
        return {};
    // The keyword, the compression flag and method, the language and the translated keyword.
    std::span<const std::uint8_t> rest = data.subspan(kXmpKeyword.size() + 1);
    if (rest.size() < 2)
        return {.damage = "truncated"};
    const std::uint8_t compressed = rest[0], method = rest[1];
    rest = rest.subspan(2);
    for (int field = 0; field < 2; ++field) {
        const auto end = std::find(rest.begin(), rest.end(), 0);
        if (end == rest.end())
            return {.damage = "truncated"};
        rest = rest.subspan(static_cast<std::size_t>(end - rest.begin()) + 1);
    }
    if (compressed > 1 || (compressed == 1 && method != 0))
        return {.damage = "bad compression info"};
    try {
        std::string text;
        XmpOutcome outcome;
        if (compressed == 0) {
            text.assign(reinterpret_cast<const char *>(rest.data()),
                        std::min(rest.size(), kMaxXmpBytes + 1));
        } else {
            text.resize(kMaxXmpBytes + 1);
            outcome = inflateBounded(rest, text);
        }
        if (!outcome.damage && !outcome.outOfMemory)
            xmp = std::move(text);
        return outcome;
    } catch (const std::bad_alloc &) {
        return {.outOfMemory = true};
    }
}

// The chunks libpng is told to pass over come here when metadata is kept: the text chunks (the
// XMP among them) and those libpng does not know.
int pngChunk(png_structp png, png_unknown_chunkp chunk)
{
    auto *state = static_cast<PngState *>(png_get_user_chunk_ptr(png));
    // A chunk is critical when its name begins with a capital.
    if ((chunk->name[0] & 0x20) == 0)
        png_chunk_error(png, "unhandled critical chunk"); // as libpng fails one it does not know
    if (std::memcmp(chunk->name, "iTXt", 4) != 0 || !state->xmp || state->xmp->has_value())
        return 1;
    // libpng hands on a chunk whose checksum is wrong (having warned): pass it over, as libpng
    // passes over its own text chunks then.
    uLong crc = crc32(0, chunk->name, 4);
    crc = crc32(crc, chunk->data, static_cast<uInt>(chunk->size));
    if (crc != png_get_uint_32(state->chunkCrc))
        return 1;
    const XmpOutcome outcome = takeXmpChunk({chunk->data, chunk->size}, *state->xmp);
    if (outcome.outOfMemory) {
        state->outOfMemory = true;
        png_error(png, "out of memory");
    }
    if (outcome.damage)
        png_chunk_benign_error(png, outcome.damage);
    return 1;
}

// Runs one libpng call with its error jump armed; false when libpng failed. `call` must leave
// nothing with a destructor on the stack.
template <typename Call> bool pngGuarded(PngState &state, Call &&call)
{
    if (setjmp(png_jmpbuf(state.png)))
        return false;
    call();
    return true;
}

// Destroys libpng's structures (which gives back what they hold), then the state.
struct PngStateDeleter
{
    void operator()(PngState *state) const
    {
        if (state->png)
            png_destroy_read_struct(&state->png, &state->info, nullptr);
        delete state;
    }
};

class PngReader final : public PictureReader
{
public:
    PngReader(const SourceFile &source, const DecodeControl &control)
        : source_(source), control_(control), hold_(control), warnings_(control, "PNG warning: ")
    {
        // libpng's part, our state with its read buffer, and the XMP.
        hold_.take(kHeaderMemory + sizeof(PngState) + (control.keepMetadata ? kXmpMemory : 0));
        state_.reset(new PngState);
        PngState &s = *state_;
        s.fd = source.fd();
        s.stop = &control_.stop;
        if (control.keepMetadata)
            s.xmp = &xmp_;
        s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &s, pngFail, pngWarn, &s,
                                         pngMalloc, pngFree);
        if (!s.png)
            throw Error(kOutOfResourcesMessage);
        if (!pngGuarded(s, [&s] {
                s.info = png_create_info_struct(s.png);
                png_set_read_fn(s.png, &s, pngRead);
                png_set_chunk_malloc_max(s.png, kMaxChunkBytes);
                // The profile goes into the output unchanged: libpng need not judge it.
                png_set_option(s.png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
                // No text is used but the XMP: libpng would inflate every text chunk, and a
                // thousand chunks of a few kilobytes each inflating to 8 MB take half a minute.
                // Passed over unread, or to pngChunk when metadata is kept.
                static constexpr png_byte kTextChunks[] = "tEXt\0zTXt\0iTXt";
                png_set_keep_unknown_chunks(s.png, PNG_HANDLE_CHUNK_NEVER, kTextChunks, 3);
                if (s.xmp)
                    png_set_read_user_chunk_fn(s.png, &s, pngChunk);
                png_read_info(s.png, s.info);
                s.height = png_get_image_height(s.png, s.info);
                s.interlaced = png_get_interlace_type(s.png, s.info) != PNG_INTERLACE_NONE;
            }))
            fail();
        readFacts();
    }

    const PictureFacts &facts() const override { return facts_; }
    std::vector<std::uint8_t> takeIccProfile() override { return std::exchange(icc_, {}); }
    MetadataBlocks takeMetadata() override
    {
        MetadataBlocks blocks = segments_.takeMetadata();
        if (xmp_)
            blocks.xmp = std::exchange(xmp_, std::nullopt);
        return blocks;
    }

    void start(std::size_t alongside) override
    {
        PngState &s = *state_;
        int channels = 0;
        // No interlace handling: an interlaced picture comes pass by pass, each row of a pass
        // as its own pixels, which decodeInterlaced places.
        if (!pngGuarded(s, [&s, &channels] {
                png_set_expand(s.png);
                png_set_scale_16(s.png);
                png_set_gray_to_rgb(s.png);
                png_read_update_info(s.png, s.info);
                channels = png_get_channels(s.png, s.info);
            }))
            fail();
        channels_ = channels;
        interlaced_ = s.interlaced;
        // libpng's own rows, the row being inflated and the one before it, as it sizes them:
        // the width rounded up to 8 pixels at 16-bit RGBA, and padding.
        const std::size_t codecRows =
            2 * (pictureBytes((static_cast<long long>(facts_.width) + 7) / 8 * 8, 1, 8) + 57);
        hold_.take(codecRows + ownMemory() + alongside);
        s.limit += codecRows;
        s.decoding = true;
        if (channels_ == 4 || interlaced_)
            row_.resize(pictureBytes(facts_.width, 1, channels_));
        if (interlaced_) {
            if (channels_ == 4)
                rgbRow_.resize(pictureBytes(facts_.width, 1, 3));
            decodeInterlaced();
        }
    }

    void finish() override
    {
        if (state_->firstWarning[0] != '\0')
            warnings_.add(state_->firstWarning);
    }
    std::string warning() const override { return warnings_.first(); }

    int outputWidth() const override { return facts_.width; }
    int outputHeight() const override { return facts_.height; }
    DecodedLayout layout() const override { return DecodedLayout::Rgb; }
    int bytesPerPixel() const override { return 3; }
    std::span<const std::uint8_t> palette() const override { return {}; }
    int preferredRowBatch() const override { return 16; }

    int readRows(std::uint8_t *const *rows, int rowCount) override
    {
        throwIfStopped(control_);
        const int count = std::min(rowCount, facts_.height - nextRow_);
        const std::size_t pixels = static_cast<std::size_t>(facts_.width);
        for (int i = 0; i < count; ++i) {
            std::uint8_t *row = rows[i];
            if (interlaced_) {
                std::memcpy(row,
                            image_.data() + pixels * 3 * static_cast<std::size_t>(nextRow_ + i),
                            pixels * 3);
                continue;
            }
            std::uint8_t *into = channels_ == 4 ? row_.data() : row;
            readRow(into);
            if (channels_ == 4)
                compositeOverWhite(row_.data(), row, pixels);
        }
        nextRow_ += count;
        return count;
    }

private:
    [[noreturn]] void fail() const
    {
        const PngState &s = *state_;
        if (s.stopped)
            throw StopRequested();
        if (s.outOfMemory)
            throw Error(kOutOfResourcesMessage);
        if (s.systemErrno != 0)
            throw Error(cannotOpenMessage(source_.path(), systemErrorText(s.systemErrno)));
        throw Error(std::string("PNG error: ") + s.message);
    }

    void readFacts()
    {
        PngState &s = *state_;
        facts_.width = static_cast<int>(png_get_image_width(s.png, s.info));
        facts_.height = static_cast<int>(png_get_image_height(s.png, s.info));
        // Refused before any row is reserved: a header that claims more than any photo.
        pictureBytes(facts_.width, facts_.height, 3);
        if (control_.keepMetadata)
            segments_.keepMetadata();
        png_bytep exif = nullptr;
        png_uint_32 exifSize = 0;
        if (png_get_eXIf_1(s.png, s.info, &exifSize, &exif) != 0 && exif)
            takeExifBlock(segments_, {exif, exifSize});
        facts_.orientation = control_.ignoreOrientation ? 1 : segments_.orientation();
        if (control_.keepColourProfile)
            readProfile();
    }

    void readProfile()
    {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 size = 0;
        if (png_get_iCCP(state_->png, state_->info, &name, &compression, &profile, &size) != 0 &&
            profile)
            icc_.assign(profile, profile + size);
    }

    // Ours: a row of RGBA to lay over white; for an interlaced picture, the picture held whole at
    // the output's 3 bytes a pixel, a pass's row as it comes and that row laid over white.
    std::size_t ownMemory() const
    {
        const std::size_t row = pictureBytes(facts_.width, 1, channels_);
        if (!interlaced_)
            return channels_ == 4 ? row : 0;
        return pictureBytes(facts_.width, facts_.height, 3) + row +
               (channels_ == 4 ? pictureBytes(facts_.width, 1, 3) : 0);
    }

    // One row from libpng into `into`. The last one may end the data's reading early (see
    // kTrailingBytes): the row is whole by then.
    void readRow(std::uint8_t *into)
    {
        PngState &s = *state_;
        if (!pngGuarded(s, [&s, into] { png_read_row(s.png, into, nullptr); }) &&
            !s.restLeftUnread)
            fail();
    }

    // Each pass's rows are placed in the held picture as they come, laid over white where they
    // have transparency, so the picture is held at 3 bytes a pixel whatever its depth or alpha.
    void decodeInterlaced()
    {
        const std::size_t width = static_cast<std::size_t>(facts_.width);
        image_.resize(width * static_cast<std::size_t>(facts_.height) * 3);
        for (int pass = 0; pass < 7; ++pass) {
            const std::size_t columns = PNG_PASS_COLS(width, pass);
            const int rows = static_cast<int>(PNG_PASS_ROWS(facts_.height, pass));
            if (columns == 0 || rows == 0)
                continue; // libpng skips an empty pass too
            const std::size_t step = std::size_t{3} << PNG_PASS_COL_SHIFT(pass);
            for (int passRow = 0; passRow < rows; ++passRow) {
                throwIfStopped(control_);
                readRow(row_.data());
                const std::uint8_t *in = row_.data();
                if (channels_ == 4) {
                    compositeOverWhite(row_.data(), rgbRow_.data(), columns);
                    in = rgbRow_.data();
                }
                const std::size_t y = PNG_ROW_FROM_PASS_ROW(passRow, pass);
                std::uint8_t *out = image_.data() + (y * width + PNG_PASS_START_COL(pass)) * 3;
                for (std::size_t x = 0; x < columns; ++x, out += step, in += 3)
                    std::memcpy(out, in, 3);
            }
        }
    }

    const SourceFile &source_;
    DecodeControl control_;
    BudgetHold hold_;
    ReaderWarnings warnings_;
    std::unique_ptr<PngState, PngStateDeleter> state_;
    HeaderSegments segments_;
    PictureFacts facts_;
    std::vector<std::uint8_t> icc_;
    std::optional<std::string> xmp_;
    int channels_ = 3;
    bool interlaced_ = false;
    int nextRow_ = 0;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> rgbRow_;
    std::vector<std::uint8_t> image_;
};

} // namespace

bool isPng(std::span<const std::uint8_t> head)
{
    return head.size() >= sizeof kSignature &&
           std::equal(std::begin(kSignature), std::end(kSignature), head.begin());
}

std::unique_ptr<PictureReader> openPng(const SourceFile &source, const DecodeControl &control)
{
    return std::make_unique<PngReader>(source, control);
}

} // namespace quorvant
