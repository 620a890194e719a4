// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_support.h"

#include "base/error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <jerror.h>
#include <jpeglib.h>

#include "resize/jump_guard.h"

namespace fs = std::filesystem;

namespace quorvant::test {

// Makes a fresh directory under the system temporary directory; mkdtemp swaps the six X's in
// place, so the pattern has to be a writable string and not a literal, and on success the same
// buffer holds the real name.
TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "quorvant-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Every filesystem call here reports through `ec` and never throws, so a destructor that runs
// during stack unwinding cannot end the program; any failure is ignored.
TempDir::~TempDir()
{
    std::error_code ec;
    // Give back write permission that a test may have taken away, so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator returns a directory before it steps into it, so giving it owner access here
        // lets the next increment read that directory.
        if (it->is_directory(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The root is never one of the iterator's entries, so it gets the same access here before
    // everything under it is removed.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// Lists only the direct children, by name and not by path, sorted so that tests compare the same
// list whatever order the file system returns; it throws if the directory cannot be read.
std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(path_))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Keeps the earlier value, or its absence, so the destructor can put it back; an empty `value`
// unsets the variable instead of setting it.
ScopedEnv::ScopedEnv(const char *name, const std::optional<std::string> &value) : name_(name)
{
    // Copied at once, because the string getenv returns may change when setenv runs.
    if (const char *old = std::getenv(name))
        old_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// A variable that did not exist before is removed again, not left empty.
ScopedEnv::~ScopedEnv()
{
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

// istreambuf_iterator copies every byte as it is, whitespace included; an empty file gives an
// empty Bytes.
Bytes readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string &path, const Bytes &bytes)
{
    // Truncates any file already there; the stream state is checked only after the write, so a
    // failed open and a failed write both throw.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Writes a file of head.size() + hole + tail.size() bytes whose middle part is never written:
// ftruncate extends the file past `head`, and those bytes read back as zeros without taking disk
// space. For example, a 10-byte head and a hole of 100 put the tail at offset 110.
void writeSparseFile(const std::string &path, const Bytes &head, std::uint64_t hole,
                     const Bytes &tail)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    const auto end = static_cast<off_t>(head.size() + hole);
    // The && stops at the first step that fails; the descriptor is closed either way before
    // anything is thrown.
    const bool written =
        ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
        ::ftruncate(fd, end) == 0 &&
        ::pwrite(fd, tail.data(), tail.size(), end) == static_cast<ssize_t>(tail.size());
    ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path);
}

bool fileExists(const std::string &path)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing; a path that
    // cannot be checked counts as missing.
    return fs::exists(fs::symlink_status(path, ec));
}

// A picture that depends only on its size and seed: even channels rise with x and odd ones with y,
// and on top come noise of 0 to 47, 40 more on alternate 7x5 cells, and 60 per channel index, all
// wrapped at 256. For example, pixel (0,0) of channel 2 lies on a cell that gets 40, so it holds
// (40 + noise + 120) % 256.
Raster patternRaster(int width, int height, int components, unsigned seed)
{
    Raster r{width, height, components, {}};
    r.pixels.resize(static_cast<std::size_t>(width) * height * components);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p =
                r.pixels.data() + (static_cast<std::size_t>(y) * width + x) * components;
            const int noise = static_cast<int>(random() % 48);
            const bool edge = ((x / 7) + (y / 5)) % 2 == 0;
            for (int c = 0; c < components; ++c) {
                // std::max keeps a picture one pixel wide or high from dividing by zero; each bool
                // factor lets only one of the two ramps count.
                int v = (x * 255 / std::max(width - 1, 1)) * (c % 2 == 0) +
                        (y * 255 / std::max(height - 1, 1)) * (c % 2 == 1);
                v = (v + noise + (edge ? 40 : 0) + c * 60) % 256;
                p[c] = static_cast<std::uint8_t>(v);
            }
        }
    }
    return r;
}

namespace {

struct TestErrorManager
{
    // Must stay the first member: libjpeg keeps a pointer to `pub`, and testErrorExit turns that
    // pointer back into the whole struct to reach `jump`.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Stands in for libjpeg's default error_exit, which would end the process; it jumps back to where
// `jump` was armed.
extern "C" void testErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<TestErrorManager *>(cinfo->err)->jump, 1);
}

// A libjpeg codec struct with its error manager, destroyed on every way out. Each call into
// the codec goes through run(), which arms the jump in a frame of its own, so nothing built
// in the caller is ever skipped by a longjmp.
template <typename Cinfo> struct TestCodec
{
    Cinfo cinfo;
    TestErrorManager err;
    // Becomes true only after jpeg_create_* has run, so the destructor never destroys a struct
    // that was never created.
    bool created = false;

    TestCodec()
    {
        // The error manager has to be in place before jpeg_create_*, which already reports its
        // errors through cinfo.err.
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = testErrorExit;
    }
    TestCodec(const TestCodec &) = delete;
    TestCodec &operator=(const TestCodec &) = delete;
    ~TestCodec()
    {
        // jpeg_destroy is guarded too, because it may report an error through the same error_exit.
        if (created)
            guardedCall(err.jump,
                        [this] { jpeg_destroy(reinterpret_cast<j_common_ptr>(&cinfo)); });
    }

    template <JumpSafeCall Call> void run(const char *failure, Call &&call)
    {
        // A false result from guardedCall means the call did not finish, and it becomes a
        // runtime_error that carries `failure`.
        if (!guardedCall(err.jump, std::forward<Call>(call)))
            throw std::runtime_error(failure);
    }
};

// Where the test encoder writes: malloc'd chunks owned here, outside any jump's frame. The
// codec's callbacks only link a new chunk in (a failed malloc fails the codec), and whatever
// was written is freed whether the encode finished or not.
struct ChunkDestination
{
    static constexpr std::size_t kChunkBytes = 64 * 1024;
    struct Chunk
    {
        Chunk *next;
        std::size_t used;
        JOCTET bytes[kChunkBytes];
    };

    // destinationOf depends on `pub` sitting at offset zero.
    jpeg_destination_mgr pub{}; // first, so that the codec's pointer to it is one to us
    Chunk *first = nullptr;
    Chunk *last = nullptr;

    ChunkDestination();
    ChunkDestination(const ChunkDestination &) = delete;
    ChunkDestination &operator=(const ChunkDestination &) = delete;
    ~ChunkDestination()
    {
        // std::exchange moves `first` on to the next chunk before the old one is freed, so no
        // freed chunk is ever read.
        while (first != nullptr)
            std::free(std::exchange(first, first->next));
    }

    Bytes bytes() const
    {
        Bytes all;
        // Copies only the bytes each chunk used, in the order written.
        for (const Chunk *chunk = first; chunk != nullptr; chunk = chunk->next)
            all.insert(all.end(), chunk->bytes, chunk->bytes + chunk->used);
        return all;
    }
};

ChunkDestination &destinationOf(j_compress_ptr cinfo)
{
    return *reinterpret_cast<ChunkDestination *>(cinfo->dest);
}

// Adds a new chunk at the end of the list and points libjpeg's output at it. When malloc fails,
// ERREXIT1 jumps away, so the chunks already linked stay in the list for the destructor to free.
void startChunk(j_compress_ptr cinfo)
{
    ChunkDestination &dest = destinationOf(cinfo);
    auto *chunk =
        static_cast<ChunkDestination::Chunk *>(std::malloc(sizeof(ChunkDestination::Chunk)));
    if (chunk == nullptr)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    chunk->next = nullptr;
    chunk->used = 0;
    (dest.last != nullptr ? dest.last->next : dest.first) = chunk;
    dest.last = chunk;
    dest.pub.next_output_byte = chunk->bytes;
    dest.pub.free_in_buffer = ChunkDestination::kChunkBytes;
}

extern "C" void initChunks(j_compress_ptr cinfo)
{
    startChunk(cinfo);
}

extern "C" boolean nextChunk(j_compress_ptr cinfo)
{
    // libjpeg calls this only when the buffer is full, so the whole chunk counts as used. TRUE
    // tells libjpeg the buffer is free again, not that output is suspended.
    destinationOf(cinfo).last->used = ChunkDestination::kChunkBytes;
    startChunk(cinfo);
    return TRUE;
}

extern "C" void termChunks(j_compress_ptr cinfo)
{
    ChunkDestination &dest = destinationOf(cinfo);
    // The last chunk is usually part-filled: with 100 bytes still free, 65436 bytes count as used.
    dest.last->used = ChunkDestination::kChunkBytes - dest.pub.free_in_buffer;
}

ChunkDestination::ChunkDestination()
{
    pub.init_destination = initChunks;
    pub.empty_output_buffer = nextChunk;
    pub.term_destination = termChunks;
}

} // namespace

// Chooses for each target pixel the source pixel under its centre: the row is floor((2y+1)·H /
// 2h), in 64-bit so the product cannot overflow. Scaling 10 rows to 4 picks rows 1, 3, 6 and 8.
// The output always has three channels: grey is copied into all three, and only the first three of
// four channels are used.
Raster sampleNearest(const Raster &source, int width, int height)
{
    Raster target{width, height, 3, {}};
    target.pixels.resize(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const int sy = static_cast<int>((2LL * y + 1) * source.height / (2LL * height));
        for (int x = 0; x < width; ++x) {
            const int sx = static_cast<int>((2LL * x + 1) * source.width / (2LL * width));
            const std::uint8_t *p = source.pixel(sx, sy);
            std::uint8_t *q = target.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            for (int c = 0; c < 3; ++c)
                q[c] = p[source.components == 1 ? 0 : c];
        }
    }
    return target;
}

Raster turnRaster(const Raster &source, int orientation)
{
    // Exif orientations 5 to 8 swap width and height; 1 and any value outside 2 to 8 reach
    // `default` and copy the picture unchanged.
    const bool sideways = orientation >= 5 && orientation <= 8;
    Raster shown{sideways ? source.height : source.width,
                 sideways ? source.width : source.height,
                 source.components,
                 {}};
    shown.pixels.resize(source.pixels.size());
    for (int v = 0; v < shown.height; ++v) {
        for (int u = 0; u < shown.width; ++u) {
            // `w` and `h` are the last valid indices, not sizes.
            const int w = source.width - 1, h = source.height - 1;
            int x = u, y = v;
            switch (orientation) {
            case 2:
                x = w - u;
                break;
            case 3:
                x = w - u, y = h - v;
                break;
            case 4:
                y = h - v;
                break;
            case 5:
                x = v, y = u;
                break;
            case 6:
                // For 6, shown pixel (u, v) comes from source (v, h-u), so the source's left
                // column, read from bottom to top, becomes the top row: a clockwise quarter turn.
                x = v, y = h - u;
                break;
            case 7:
                x = w - v, y = h - u;
                break;
            case 8:
                x = w - v, y = u;
                break;
            default:
                break;
            }
            std::copy_n(source.pixel(x, y), source.components,
                        shown.pixels.data() +
                            (static_cast<std::size_t>(v) * shown.width + u) * source.components);
        }
    }
    return shown;
}

// Builds a small APP1 Exif segment in the chosen byte order, with an IFD0 holding only Make and
// Orientation: 6 bytes of "Exif\0\0", then 8 of TIFF header, 2 for the count, 24 for the entries
// and 4 for the next-IFD offset.
Segment exifSegment(int orientation, bool bigEndian)
{
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    const auto u16 = [&](unsigned v) {
        const std::uint8_t hi = static_cast<std::uint8_t>(v >> 8), lo = v & 0xFF;
        b.insert(b.end(), bigEndian ? std::initializer_list<std::uint8_t>{hi, lo}
                                    : std::initializer_list<std::uint8_t>{lo, hi});
    };
    const auto u32 = [&](unsigned v) {
        // Big-endian puts the high half first: u32(8) gives 00 00 00 08 in "MM" order and 08 00 00
        // 00 in "II" order.
        u16(bigEndian ? v >> 16 : v & 0xFFFF);
        u16(bigEndian ? v & 0xFFFF : v >> 16);
    };
    b.insert(b.end(), bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                : std::initializer_list<std::uint8_t>{'I', 'I'});
    u16(42);
    // TIFF offsets count from the byte-order mark, so 8 means straight after the 8-byte header.
    u32(8); // IFD0 right after the TIFF header
    u16(2); // two entries
    // Make, ASCII, 4 bytes held in the entry itself.
    u16(0x010F);
    u16(2);
    u32(4);
    b.insert(b.end(), {'C', 'a', 'm', 0});
    // Orientation, SHORT, one value, left-justified in the entry's value field.
    u16(0x0112);
    u16(3);
    u32(1);
    u16(static_cast<unsigned>(orientation));
    // Pads the 4-byte value field after the 2-byte SHORT.
    u16(0);
    u32(0); // no next IFD
    // APP0 + 1 is the APP1 marker, where Exif lives.
    return {JPEG_APP0 + 1, b};
}

// One APP2 chunk of an ICC profile: the identifier with its NUL, then the sequence number and the
// chunk count as one byte each, so values above 255 wrap, then the profile bytes.
Segment iccChunk(int sequence, int count, const Bytes &bytes)
{
    Bytes b = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0};
    b.push_back(static_cast<std::uint8_t>(sequence));
    b.push_back(static_cast<std::uint8_t>(count));
    b.insert(b.end(), bytes.begin(), bytes.end());
    return {JPEG_APP0 + 2, b};
}

// Not a valid profile: filler bytes, apart from the four at offset 16, the ICC header's colour
// space field. A profile shorter than 20 bytes gets only the part that fits, and `colourSpace`
// must supply four characters.
Bytes iccProfileBytes(std::size_t size, const char *colourSpace)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = static_cast<std::uint8_t>((i * 131 + i / 251) & 0xFF);
    for (std::size_t i = 0; i < 4 && 16 + i < size; ++i)
        b[16 + i] = static_cast<std::uint8_t>(colourSpace[i]);
    return b;
}

Bytes encodeJpeg(const Raster &raster, const JpegOptions &options)
{
    TestCodec<jpeg_compress_struct> codec;
    jpeg_compress_struct &cinfo = codec.cinfo;
    ChunkDestination out;
    // All encoder calls run inside one guarded call; a libjpeg error makes run() throw, and `out`
    // then frees whatever chunks were written.
    codec.run("test encoder failed", [&] {
        jpeg_create_compress(&cinfo);
        // Set right after creation, so a jump later on in this call still leads to jpeg_destroy.
        codec.created = true;
        cinfo.dest = &out.pub;
        cinfo.image_width = static_cast<JDIMENSION>(raster.width);
        cinfo.image_height = static_cast<JDIMENSION>(raster.height);
        cinfo.input_components = raster.components;
        // One component means grey, four mean CMYK, and any other count is treated as RGB.
        cinfo.in_color_space = raster.components == 1   ? JCS_GRAYSCALE
                               : raster.components == 4 ? JCS_CMYK
                                                        : JCS_RGB;
        // jpeg_set_defaults reads in_color_space, so it has to come after it; every setting below
        // overrides one of the defaults.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, options.quality, TRUE);
        if (raster.components == 4 && options.ycck)
            jpeg_set_colorspace(&cinfo, JCS_YCCK);
        if (raster.components == 3 && options.subsampling == 1)
            cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = 1;
        if (options.progressive)
            jpeg_simple_progression(&cinfo);
        cinfo.arith_code = options.arithmetic ? TRUE : FALSE;
        cinfo.optimize_coding = options.optimize ? TRUE : FALSE;
        cinfo.restart_in_rows = options.restartRows;
        // libjpeg accepts jpeg_write_marker only between jpeg_start_compress and the first
        // scanline, so every marker is written here.
        jpeg_start_compress(&cinfo, TRUE);
        if (options.withMarkers) {
            const char comment[] = "a comment that must not reach the output";
            // `sizeof - 1` drops only the literal's closing NUL; the NULs written inside the Exif
            // literal are kept.
            jpeg_write_marker(&cinfo, JPEG_COM, reinterpret_cast<const JOCTET *>(comment),
                              sizeof comment - 1);
            const char exif[] = "Exif\0\0MM\0*\0\0\0\x08\0\0";
            jpeg_write_marker(&cinfo, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif),
                              sizeof exif - 1);
        }
        for (const Segment &segment : options.segments)
            jpeg_write_marker(&cinfo, segment.marker, segment.data.data(),
                              static_cast<unsigned>(segment.data.size()));
        const std::size_t stride = static_cast<std::size_t>(raster.width) * raster.components;
        while (cinfo.next_scanline < cinfo.image_height) {
            // JSAMPROW is not a const pointer, so the const is cast away; the encoder only reads
            // input rows.
            JSAMPROW row =
                const_cast<JSAMPROW>(raster.pixels.data() + cinfo.next_scanline * stride);
            jpeg_write_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_compress(&cinfo);
    });
    return out.bytes();
}

Bytes photoJpeg(int width, int height, unsigned seed)
{
    return encodeJpeg(patternRaster(width, height, 3, seed));
}

// Maps every path under `root`, relative to it, to its contents. Directories get a trailing "/"
// and no bytes, so empty directories show up too, and the std::map keeps the order sorted for
// comparisons.
std::map<std::string, Bytes> treeOf(const std::string &root)
{
    std::map<std::string, Bytes> all;
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        const std::string below = fs::relative(entry.path(), root);
        if (entry.is_directory())
            all[below + "/"] = {};
        else
            all[below] = readFile(entry.path());
    }
    return all;
}

// Encodes a 16x16 photo, then writes new dimensions into its first SOF0 or SOF2 header, so the
// header claims a size the coded data does not have. After FF Cn come a 2-byte length and a 1-byte
// precision, so the height is at i+5 and the width at i+7, big-endian and cut to 16 bits.
Bytes hugeHeader(int width, int height, bool progressive)
{
    JpegOptions options;
    options.progressive = progressive;
    Bytes b = encodeJpeg(patternRaster(16, 16, 3), options);
    for (std::size_t i = 0; i + 8 < b.size(); ++i) {
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = static_cast<std::uint8_t>(height >> 8);
            b[i + 6] = static_cast<std::uint8_t>(height & 0xFF);
            b[i + 7] = static_cast<std::uint8_t>(width >> 8);
            b[i + 8] = static_cast<std::uint8_t>(width & 0xFF);
            break;
        }
    }
    return b;
}

std::string writePhoto(const TempDir &folder, const std::string &name, int width, int height,
                       const JpegOptions &options)
{
    const std::string path = folder.file(name);
    writeFile(path, encodeJpeg(patternRaster(width, height, 3), options));
    return path;
}

Bytes bitmapBytes()
{
    // "BM", the file size, two reserved words, the offset of the pixels; then filler.
    Bytes bmp(0x3a, 0x7f);
    const std::uint8_t header[] = {'B', 'M', 0x3a, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    std::copy(std::begin(header), std::end(header), bmp.begin());
    return bmp;
}

Decoded decodeJpeg(const Bytes &jpeg, const DecodeOptions &options)
{
    constexpr const char *kFailure = "test decoder failed";
    TestCodec<jpeg_decompress_struct> codec;
    jpeg_decompress_struct &cinfo = codec.cinfo;
    Decoded d;
    // Saves COM and all 16 APPn markers at up to 65535 bytes before the header is read, since
    // libjpeg keeps only markers it was asked for in advance, and jpeg_read_icc_profile needs the
    // APP2 ones.
    codec.run(kFailure, [&] {
        jpeg_create_decompress(&cinfo);
        codec.created = true;
        jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
        jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
        for (int m = 0; m < 16; ++m)
            jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
        jpeg_read_header(&cinfo, TRUE);
        d.progressive = jpeg_has_multiple_scans(&cinfo);
    });
    // Only reached when the header was read, because a failed run() throws.
    d.fileComponents = cinfo.num_components;
    d.jfif = cinfo.saw_JFIF_marker;
    d.jfifMajor = cinfo.JFIF_major_version;
    d.jfifMinor = cinfo.JFIF_minor_version;
    d.densityUnit = cinfo.density_unit;
    d.xDensity = cinfo.X_density;
    d.yDensity = cinfo.Y_density;
    d.sawAdobe = cinfo.saw_Adobe_marker;
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        // A JFIF APP0 is left out of markerCount but still goes into segmentOrder.
        const bool jfifApp0 =
            m->marker == JPEG_APP0 && m->data_length >= 5 && std::memcmp(m->data, "JFIF", 4) == 0;
        if (!jfifApp0)
            ++d.markerCount;
        d.segmentOrder.push_back(m->marker);
    }
    JOCTET *icc = nullptr;
    unsigned iccLength = 0;
    bool hasIcc = false;
    codec.run(kFailure, [&] { hasIcc = jpeg_read_icc_profile(&cinfo, &icc, &iccLength); });
    if (hasIcc) {
        d.iccProfile.assign(icc, icc + iccLength);
        // jpeg_read_icc_profile returns a malloc'd copy, which the caller frees.
        std::free(icc);
    }
    // Output parameters can be changed only between jpeg_read_header and jpeg_start_decompress.
    if (options.floatDct)
        cinfo.dct_method = JDCT_FLOAT;
    cinfo.scale_num = 1;
    // libjpeg scales the output by 1/scaleDenom: with 2, a 101-pixel-wide photo decodes 51 wide.
    cinfo.scale_denom = static_cast<unsigned>(options.scaleDenom);
    // Quantising is done only for grey output; the scanlines then hold indices into a colormap of
    // `grayLevels` entries, which are turned back into grey values below.
    const bool quantised = options.grayLevels > 0 && cinfo.out_color_space == JCS_GRAYSCALE;
    if (quantised) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = options.grayLevels;
    }
    codec.run(kFailure, [&] { jpeg_start_decompress(&cinfo); });
    d.raster.width = static_cast<int>(cinfo.output_width);
    d.raster.height = static_cast<int>(cinfo.output_height);
    d.raster.components = cinfo.output_components;
    // The output size exists only after jpeg_start_decompress, so the buffer is sized here.
    const std::size_t stride = static_cast<std::size_t>(d.raster.width) * d.raster.components;
    d.raster.pixels.resize(stride * d.raster.height);
    std::uint8_t *const pixels = d.raster.pixels.data();
    codec.run(kFailure, [&] {
        while (cinfo.output_scanline < cinfo.output_height) {
            JSAMPROW row = pixels + cinfo.output_scanline * stride;
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
    });
    if (quantised) {
        for (auto &p : d.raster.pixels)
            p = cinfo.colormap[0][p];
    }
    codec.run(kFailure, [&] { jpeg_finish_decompress(&cinfo); });
    return d;
}

CommandResult runCommand(const std::vector<std::string> &argv, const Bytes &input)
{
    int inPipe[2], outPipe[2], errPipe[2];
    if (::pipe2(inPipe, O_CLOEXEC) || ::pipe2(outPipe, O_CLOEXEC) || ::pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    // The child's pipe ends are marked O_CLOEXEC, but dup2 clears that flag on descriptors 0 to 2,
    // so only stdin, stdout and stderr survive exec.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(inPipe[0], 0);
        ::dup2(outPipe[1], 1);
        ::dup2(errPipe[1], 2);
        std::vector<char *> args;
        for (const auto &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(inPipe[0]);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Feed stdin and drain both outputs together so that no pipe fills up and blocks the child.
    CommandResult result;
    std::size_t fed = 0;
    // With no input, stdin is closed at once so the child sees end of file.
    if (input.empty()) {
        ::close(inPipe[1]);
        inPipe[1] = -1;
    }
    int open = 2;
    // Runs until both outputs have reached end of file and stdin is closed.
    while (open > 0 || inPipe[1] >= 0) {
        // poll ignores a negative descriptor, so closed pipes can stay in the array.
        pollfd fds[3] = {
            {outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
        ::poll(fds, 3, -1);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buf[65536];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // End of file or a read error closes that output for good.
            if (n <= 0) {
                ::close(fds[i].fd);
                (i == 0 ? outPipe[0] : errPipe[0]) = -1;
                --open;
            } else {
                (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
            }
        }
        if (inPipe[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            // A pipe write may be partial; `fed` records how far the input got.
            const ssize_t n = ::write(inPipe[1], input.data() + fed, input.size() - fed);
            if (n > 0)
                fed += static_cast<std::size_t>(n);
            // A failed write closes stdin as well, so the loop cannot wait on it forever.
            if (n <= 0 || fed == input.size()) {
                ::close(inPipe[1]);
                inPipe[1] = -1;
            }
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal gets 128 plus the signal number, as in a shell: SIGKILL (9) gives
    // 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool haveProgram(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // When PATH is not set, only /usr/bin and /bin are searched.
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // Using <= lets the part after the last colon be checked too: "a:b" tries a/name, then b/name,
    // and start then moves past the end.
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Reads only binary greymaps (P5) and pixmaps (P6) with maxval 255; '#' comments run to the end of
// the line, and std::stoi throws on a header field that is not a number.
Raster readPnm(const Bytes &pnm)
{
    std::size_t pos = 0;
    auto token = [&] {
        std::string t;
        while (pos < pnm.size()) {
            const char c = static_cast<char>(pnm[pos]);
            if (c == '#') {
                while (pos < pnm.size() && pnm[pos] != '\n')
                    ++pos;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                // Whitespace ends a token only once it has begun, so whitespace before a token is
                // skipped.
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    const std::string magic = token();
    Raster r;
    r.components = magic == "P5" ? 1 : magic == "P6" ? 3 : 0;
    if (r.components == 0)
        throw std::runtime_error("not a binary PNM");
    r.width = std::stoi(token());
    r.height = std::stoi(token());
    if (std::stoi(token()) != 255)
        throw std::runtime_error("PNM with maxval other than 255");
    // After the maxval token `pos` sits on the one whitespace byte that comes before the pixels;
    // skipping exactly that byte keeps pixels whose values look like whitespace.
    ++pos; // the single white space after maxval
    const std::size_t size = static_cast<std::size_t>(r.width) * r.height * r.components;
    if (pnm.size() < pos + size)
        throw std::runtime_error("short PNM");
    r.pixels.assign(pnm.begin() + static_cast<std::ptrdiff_t>(pos),
                    pnm.begin() + static_cast<std::ptrdiff_t>(pos + size));
    return r;
}

Bytes writePpm(const Raster &rgb)
{
    // The header always says P6, so `rgb` must have three components.
    const std::string header =
        "P6\n" + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + "\n255\n";
    Bytes out(header.begin(), header.end());
    out.insert(out.end(), rgb.pixels.begin(), rgb.pixels.end());
    return out;
}

std::string binDir()
{
    // The directory of the running test program, found through /proc/self/exe.
    return fs::canonical("/proc/self/exe").parent_path().string();
}

CommandResult runResizeTool(std::vector<std::string> args, const Bytes &input)
{
    // The tool is expected in the same directory as the test program; its path becomes argv[0].
    args.insert(args.begin(), binDir() + "/quorvant-resize");
    return runCommand(args, input);
}

namespace {

// Every other thread and how often it has given up the processor so far; nothing when one of
// them is not asleep.
std::optional<std::map<std::string, std::string>> sleepingThreads()
{
    // The calling thread is running, so it is left out.
    const std::string self = std::to_string(::gettid());
    std::map<std::string, std::string> threads;
    // Every entry of /proc/self/task is one thread of this process.
    for (const auto &task : fs::directory_iterator("/proc/self/task")) {
        const std::string tid = task.path().filename().string();
        if (tid == self)
            continue;
        std::ifstream status(task.path() / "status");
        if (!status)
            continue; // gone meanwhile
        std::string line, switches;
        bool asleep = false;
        while (std::getline(status, line)) {
            if (line.starts_with("State:"))
                asleep = line.find("S (sleeping)") != std::string::npos;
            else if (line.find("ctxt_switches:") != std::string::npos)
                switches += line;
        }
        if (!asleep)
            return std::nullopt;
        threads.emplace(tid, switches);
    }
    return threads;
}

} // namespace

bool otherThreadsAtRest()
{
    // One look is not enough: a thread seen asleep may be woken by one looked at after it,
    // which then goes to sleep itself. Two looks in which every thread is asleep and none has
    // run in between (the same switch counts) span a moment when all of them slept at once.
    const auto first = sleepingThreads();
    // A thread that started or ended between the two looks also makes the maps differ.
    return first && first == sleepingThreads();
}

// GoogleTest calls a PrintTo overload when it prints a value in a failure message.
void PrintTo(const PictureSize &size, std::ostream *out)
{
    *out << size.width << " x " << size.height;
}

PictureSize sizeOf(const std::string &jpegPath)
{
    // Decodes the whole file with decodeJpeg's default options, so the size is the one the decoder
    // gives.
    const Decoded decoded = decodeJpeg(readFile(jpegPath));
    return {decoded.raster.width, decoded.raster.height};
}

// Returns the message of an Error that `call` throws, or `otherwise` when it returns normally;
// exceptions of other types propagate.
std::string errorOf(const std::function<void()> &call, const std::string &otherwise)
{
    try {
        call();
    } catch (const Error &e) {
        return e.what();
    }
    return otherwise;
}

} // namespace quorvant::test
