// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the tests: temporary folders, files, JPEG fixtures made on the spot, and
// running programs.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvant::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    // Names of the entries in the folder, sorted, without "." and "..".
    std::vector<std::string> entries() const;

private:
    std::string path_;
};

// Sets an environment variable (or unsets it, for std::nullopt) for as long as it lives, then
// puts back what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char *name, const std::optional<std::string> &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

Bytes readFile(const std::string &path);
void writeFile(const std::string &path, const Bytes &bytes);
// A sparse file: `head`, then a hole of `hole` bytes (zeros that take no disk), then `tail`.
void writeSparseFile(const std::string &path, const Bytes &head, std::uint64_t hole,
                     const Bytes &tail);
// 4 GiB: a hole that reading through would take seconds.
inline constexpr std::uint64_t kLargeHole = std::uint64_t{4} << 30;
bool fileExists(const std::string &path);

// A picture in memory: `components` bytes per pixel (1 gray, 3 RGB, 4 CMYK), rows top to bottom.
struct Raster
{
    int width = 0;
    int height = 0;
    int components = 3;
    Bytes pixels;
    const std::uint8_t *pixel(int x, int y) const
    {
        return pixels.data() + (static_cast<std::size_t>(y) * width + x) * components;
    }
};

// A deterministic picture with gradients, edges and noise, so that every sampling and codec
// setting shows in the encoded bytes.
Raster patternRaster(int width, int height, int components, unsigned seed = 1);

// The reference nearest-neighbour scaling into 3-byte RGB: target pixel (x, y) takes the source
// pixel whose centre lies nearest its own centre (gray sources give their gray to all three).
Raster sampleNearest(const Raster &source, int width, int height);

// The picture as a photo of that Exif orientation shows it: 2 mirrored left to right, 3 turned
// 180 degrees, 4 mirrored top to bottom, 5 transposed, 6 turned 90 degrees clockwise, 7
// transversed, 8 turned 90 degrees anticlockwise; any other value leaves it as it is.
Raster turnRaster(const Raster &source, int orientation);

// The engine's message for libjpeg's error `code` (JERR_...).
inline std::string jpegError(int code)
{
    return "JPEG error #" + std::to_string(code);
}

// The engine's message (Error) that `call` threw, or `otherwise` when it threw none; any other
// exception goes on to the test.
std::string errorOf(const std::function<void()> &call, const std::string &otherwise = "");

// A marker segment: `marker` is the code (0xE1 for APP1), `data` what follows its length.
struct Segment
{
    int marker = 0;
    std::vector<std::uint8_t> data;
};

// An APP1 Exif segment whose IFD0 holds a camera make, then the orientation tag (a SHORT of
// `orientation`), in either byte order.
Segment exifSegment(int orientation, bool bigEndian = false);
// An APP2 "ICC_PROFILE" chunk as it stands in a file: sequence number (from 1), chunk count,
// then the profile's bytes.
Segment iccChunk(int sequence, int count, const std::vector<std::uint8_t> &bytes);
// A made-up profile of `size` bytes for data of `colourSpace` ("RGB ", "GRAY", "CMYK": the
// four bytes at offset 16 of a profile's header); no colour system reads the rest.
std::vector<std::uint8_t> iccProfileBytes(std::size_t size, const char *colourSpace = "RGB ");

struct JpegOptions
{
    int quality = 85;
    bool progressive = false;
    bool arithmetic = false;
    bool optimize = false;
    int restartRows = 0;
    // Chroma subsampling of colour pictures: 2 = 4:2:0, 1 = 4:4:4.
    int subsampling = 2;
    // Extra markers: a comment and an EXIF-like APP1.
    bool withMarkers = false;
    // Four-component pictures stored as YCCK rather than plain CMYK.
    bool ycck = false;
    // Written after the JFIF segment (and the extra markers), in this order.
    std::vector<Segment> segments{};
};

// Encodes a raster with libjpeg (CMYK for 4 components, written Adobe-style).
Bytes encodeJpeg(const Raster &raster, const JpegOptions &options = {});
// A JPEG of patternRaster's colour picture: a photo for tests that need one of some size.
Bytes photoJpeg(int width, int height, unsigned seed = 1);
// Every file below `root`, by its path below it, with its bytes; and every folder, as an
// empty entry ending in "/".
std::map<std::string, Bytes> treeOf(const std::string &root);

// A photo of the test pattern, `width` x `height`, written as `name` into `folder`; its path.
std::string writePhoto(const TempDir &folder, const std::string &name, int width, int height,
                       const JpegOptions &options = {});

// Data that does not begin as a JPEG: a small Windows bitmap, as a photo with the wrong
// extension holds.
Bytes bitmapBytes();

// A few bytes of data under a header that claims a huge picture.
Bytes hugeHeader(int width, int height, bool progressive = false);

// How decodeJpeg decodes: libjpeg's defaults unless asked otherwise.
struct DecodeOptions
{
    bool floatDct = false;
    // Gray sources quantised to this many evenly spaced levels, dithered, and handed out as the
    // levels' gray values; 0 keeps all 256.
    int grayLevels = 0;
    // The codec's DCT scaling: the output is 1/scaleDenom of the size.
    int scaleDenom = 1;
};

// Decodes with libjpeg (RGB or gray out).
struct Decoded
{
    Raster raster;
    bool progressive = false;
    int fileComponents = 0;
    bool jfif = false;
    int jfifMajor = 0, jfifMinor = 0, densityUnit = -1, xDensity = 0, yDensity = 0;
    bool sawAdobe = false;
    int markerCount = 0; // COM and APPn markers other than JFIF's APP0
    // The codes of the marker segments before the first scan (APPn, COM), in file order.
    std::vector<int> segmentOrder;
    // The ICC profile the file carries, as the codec's own reader joins its chunks.
    Bytes iccProfile;
};
Decoded decodeJpeg(const Bytes &jpeg, const DecodeOptions &options = {});

// The size of the picture in a JPEG file, decoded.
struct PictureSize
{
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize &) const = default;
};
void PrintTo(const PictureSize &size, std::ostream *out);
PictureSize sizeOf(const std::string &jpegPath);

struct CommandResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};
// Runs a program with arguments (no shell), optionally feeding stdin; waits for it.
CommandResult runCommand(const std::vector<std::string> &argv, const Bytes &input = {});
// True when a program of that name is on the PATH.
bool haveProgram(const std::string &name);

// PNM (P5 gray or P6 RGB) in and out.
Raster readPnm(const Bytes &pnm);
Bytes writePpm(const Raster &rgb);

// The folder of the built programs (build/bin), taken from the test's own location.
std::string binDir();
// Runs the built quorvant-resize with these arguments, as a user runs it.
CommandResult runResizeTool(std::vector<std::string> args, const Bytes &input = {});

// Whether every other thread of this process is asleep, and stays so while it is looked at
// twice: each blocked in the kernel (on a lock, a condition, a gate) and none of them run in
// between. Work set going on other threads is then at rest, and nothing of it moves again until
// something outside wakes it. A thread that is only slow (descheduled on a loaded machine, or
// under a sanitizer) is ready to run, not asleep: so a test that waits for this waits as long as
// the work takes, never a fixed time.
bool otherThreadsAtRest();

} // namespace quorvant::test
