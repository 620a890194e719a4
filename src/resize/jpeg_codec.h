// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "metadata_blocks.h"
#include "picture_rows.h"
#include "picture_writer.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

struct jpeg_error_mgr;

namespace quorvant {

class MemoryBudget;
class SourceFile;

// The most scans a source may have. Each scan of a multiple-scan file is another pass over the
// whole picture, however few bytes it takes: a file of thousands of empty scans would keep us
// busy for minutes. Encoders write 10 for a colour photo (6 for gray); hand-made progressions
// reach a few dozen. Past this many the file is refused with "Out of system resources".
inline constexpr int kMaxScans = 100;

// What bounds and steers one decode besides the file itself.
struct DecodeControl
{
    // Where the decode's memory comes from; nullptr: the process's budget.
    MemoryBudget *budget = nullptr;
    // Looked at between chunks of input and rows of output, and while waiting for memory: a
    // request ends the decode within milliseconds with StopRequested.
    std::stop_token stop{};
    // A warning of the codec fails the decode with the codec's own words, instead of being kept
    // for warning().
    bool warningsFatal = false;
    // The photo is taken as stored: the header tells orientation 1 whatever its Exif says.
    bool ignoreOrientation = false;
    // The colour profile is kept for takeIccProfile(); otherwise its segments are passed over.
    bool keepColourProfile = false;
    // The Exif, XMP and IPTC blocks are kept for takeMetadata(), read in the same pass over the
    // header's segments as the orientation and the profile.
    bool keepMetadata = false;
};

// What the header of a JPEG file tells before any pixel is decoded.
struct JpegHeader
{
    int width = 0;
    int height = 0;
    int components = 0;         // in the file: 1 gray, 3 colour, 4 CMYK or YCCK
    bool multipleScans = false; // progressive, or a sequential file split into several scans
    // The codec's coefficients of the whole picture, which a multiple-scan decode holds at
    // once: 128 bytes for every 8 x 8 block of every component.
    std::size_t coefficientBytes = 0;
    // The Exif orientation the photo is shown with, 1 to 8 (1: as stored; 5 to 8 turn it on its
    // side). 1 when the file tells none.
    int orientation = 1;

    // The size of the picture as it is shown, which every size rule starts from.
    int displayedWidth() const { return orientation >= 5 ? height : width; }
    int displayedHeight() const { return orientation >= 5 ? width : height; }
};

// What a decode for the screen may trade for speed. The defaults are the engine's decode, which
// is what every resize uses: full size, one pass.
struct DecodeOptions
{
    // The output is 1/scaleDenom of the file's size, rounded up (1, 2, 4 or 8): the codec's DCT
    // scaling, which does the least work for a picture much larger than where it is shown.
    int scaleDenom = 1;
    // A file of several scans is decoded in buffered-image mode: start() reads none of its scans,
    // readInput() reads them step by step, and each output pass (startPass, readRows, finishPass)
    // hands out the picture as far as it has been read. Ignored for a single-scan file.
    bool bufferedImage = false;
    // Estimating a progressive file's missing coefficients from its neighbours. Off, an output
    // pass reads nothing beyond the scans already read: at 1/8 of the size it would gain little.
    bool blockSmoothing = true;
    // Gray sources quantised to 236 levels (DecodedLayout::Palette), as every nearest-neighbour
    // output has them; off, they come out as their own gray (DecodedLayout::Gray).
    bool quantizeGray = true;
};

// Decodes one JPEG file, read as a stream up to its end-of-image marker, with the settings every
// picture of the program shares: full size, float DCT, fancy upsampling, block smoothing; gray
// sources quantised to 236 levels with Floyd-Steinberg dithering. Fatal codec errors throw
// Error("JPEG error #<code>"), a failing read Error("Cannot open file ..."). Warnings do not stop
// the decode: a truncated file completes with what the codec fills in, and warning() tells.
class JpegDecoder final : public PictureRows
{
public:
    // Reads the header at once. The source must outlive the decoder; it is read from its start.
    explicit JpegDecoder(const SourceFile &source, DecodeControl control = {});
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder &) = delete;
    JpegDecoder &operator=(const JpegDecoder &) = delete;

    const JpegHeader &header() const;
    // The source's ICC colour profile, as its header segments hold it, handed over once; empty
    // when it has none, when its chunks do not make one, or when the control did not ask for it.
    std::vector<std::uint8_t> takeIccProfile();
    // The metadata blocks, handed over once; none unless the control asked for them.
    MetadataBlocks takeMetadata();

    // Starts decoding. First takes from the budget what the decode needs at most, together with
    // `alongside` bytes the caller needs beside it (an encoder's), waiting for room; a photo
    // that could never fit fails with "Out of system resources" before anything large is
    // allocated, and the codec is held to what it was granted. A multiple-scan source is read
    // to its end here, unless the options ask for buffered-image mode.
    void start(std::size_t alongside = 0);
    // The same with options; the engine's decode is start() alone.
    void start(const DecodeOptions &options, std::size_t alongside = 0);
    // The size of the rows handed out: the header's, or less when scaled.
    int outputWidth() const override;
    int outputHeight() const override;
    DecodedLayout layout() const override;
    int bytesPerPixel() const override;
    // Gray value of each palette index (Palette layout only).
    std::span<const std::uint8_t> palette() const override;

    // Decodes up to rowCount further rows into `rows`; returns how many came (0 at the end).
    int readRows(std::uint8_t *const *rows, int rowCount) override;
    int rowsRead() const;
    // How many rows one readRows call can return at most; a good batch size.
    int preferredRowBatch() const override;
    void finish();

    // Buffered-image mode (DecodeOptions::bufferedImage on a multiple-scan file).
    bool buffered() const;
    // True once the codec has read all the compressed data it will ever read.
    bool inputComplete() const;
    enum class InputStep {
        Row,     // one more row of blocks of the current scan was read
        ScanEnd, // a scan was read to its end
        Marker,  // markers up to the next scan were read
        End,     // the end of the image: nothing more to read
    };
    // Reads the compressed data one step further.
    InputStep readInput();
    // True once every component has its DC coefficients (in a progressive file, what its first
    // scans hold): enough for a picture at 1/8 of the size, never again read in full. False
    // while a scan is half read, and for a sequential file.
    bool hasEveryDcScan() const;
    // An output pass over what has been read so far: its rows come from readRows.
    void startPass();
    void finishPass();

    // The codec's first warning in its own words ("Premature end of JPEG file"); empty while
    // it gave none.
    std::string warning() const;
    // Bytes taken from the budget by start(), and bytes the codec has allocated so far.
    std::size_t memoryReserved() const;
    std::size_t memoryUsed() const;

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

// A marker segment an output carries besides its pixels, written as it is: `marker` is the
// code (0xE1 for APP1), `data` what follows the segment's length, at most 65533 bytes.
struct MarkerSegment
{
    int marker = 0;
    std::vector<std::uint8_t> data{};
};

// How an output is encoded, beyond its size.
struct EncodeSettings
{
    // Simple progression; else baseline.
    bool progressive = false;
    // 1 to 100, on the standard tables scaled by the codec's rule, kept baseline-compatible.
    int quality = 90;
    // A colour profile, written as APP2 "ICC_PROFILE" chunks; none when empty.
    std::vector<std::uint8_t> iccProfile{};
    // Written after the JFIF segment: first the APP1 segments among them, then the colour
    // profile, then the rest, each group in the order given.
    std::vector<MarkerSegment> markers{};
};

// Where an encode kept in memory goes: its bytes, up to `limit`. An encode that would pass the
// limit ends there (it throws, with `pastLimit` set), so an attempt that cannot fit costs no
// more than the bytes that fit.
struct EncodedBytes
{
    std::size_t limit = SIZE_MAX;
    std::vector<std::uint8_t> bytes{};
    bool pastLimit = false;
};

// Encodes rows of 3-byte RGB into an open file descriptor as a JFIF 1.01 file: at the settings'
// quality (90 unless asked otherwise) with baseline-compatible tables, float DCT, standard
// Huffman tables, 2x2 chroma subsampling; with simple progression when asked. A failing write
// throws Error with the system's error text.
class JpegEncoder final : public PictureWriter
{
public:
    // The most memory an encode of that size takes, its row buffers included: what to reserve
    // beside the decode. The encoder is held to it.
    static std::size_t memoryNeeded(int width, int height, bool progressive);

    // A request through `stop` ends the encode with StopRequested.
    JpegEncoder(int fd, int width, int height, const EncodeSettings &settings,
                std::stop_token stop = {});
    // At quality 90 with nothing but the pixels.
    JpegEncoder(int fd, int width, int height, bool progressive, std::stop_token stop = {});
    // The same bytes into memory: `out` is emptied first, and must outlive the encoder.
    JpegEncoder(EncodedBytes &out, int width, int height, const EncodeSettings &settings,
                std::stop_token stop = {});
    ~JpegEncoder();
    JpegEncoder(const JpegEncoder &) = delete;
    JpegEncoder &operator=(const JpegEncoder &) = delete;

    void writeRows(const std::uint8_t *const *rows, int rowCount) override;
    void finish() override;
    // Bytes the codec has allocated so far.
    std::size_t memoryUsed() const;

private:
    void open(int width, int height, const EncodeSettings &settings, std::stop_token stop);
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

// The message of a fatal codec error, "JPEG error #<code>", with the codec's own words for it
// as the Error's detail: `codec` holds the code and the message's parameters.
[[noreturn]] void throwJpegError(const jpeg_error_mgr &codec);
// The same for an error of ours that the codec has a message for: `parameters` fill its
// numbers, as the codec fills them ("starts with 0x%02x 0x%02x").
[[noreturn]] void throwJpegError(int code, std::initializer_list<int> parameters = {});

} // namespace quorvant
