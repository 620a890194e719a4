// SPDX-License-Identifier: GPL-3.0-or-later
// Broken and hostile inputs, each through the engine and through quorvant-resize, with the exact
// outcome. A failure writes nothing, leaves no temporary and never touches an existing output.

#include "base/error.h"
#include "resize/resize_image.h"

#include "hostile_jpeg.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

using test::Bytes;

// Returns the same 64 x 48 pattern on every call, encoded with the given options. components
// selects gray (1), colour (3) or a four-component picture. cut_before_scan calls it twice and
// relies on both calls giving the same bytes.
Bytes photo(int components = 3, test::JpegOptions options = {})
{
    return test::encodeJpeg(test::patternRaster(64, 48, components, 3), options);
}

// Returns the offset of the first 0xFF that is followed by marker, or b.size() when there is none.
// The i + 1 < size bound keeps the pair inside the buffer, so an empty or one-byte buffer returns
// its size at once. Example: searching FF D8 FF DA for 0xDA returns 2.
std::size_t findMarker(const Bytes &b, std::uint8_t marker)
{
    for (std::size_t i = 0; i + 1 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == marker)
            return i;
    }
    return b.size();
}

// Takes the bytes by value and returns the changed copy. offset counts from the 0xFF of the
// marker: offset 1 is the marker byte itself, and offset 4 is the first byte after the two-byte
// segment length, which is the sample precision in a start-of-frame segment. Because at() is used,
// a missing marker or an offset past the end throws std::out_of_range.
Bytes patched(Bytes b, std::uint8_t marker, std::size_t offset, std::uint8_t value)
{
    b.at(findMarker(b, marker) + offset) = value;
    return b;
}

// Holds 0x46 zero bytes. The first two bytes are the BMP signature, and the byte at offset 2 is
// the low byte of the BMP file-size field, which matches the buffer length. The decoder must
// reject the file by its first two bytes, as the expected words "starts with 0x42 0x4d" show.
Bytes bmpNamedJpg()
{
    Bytes b(0x46, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = 0x46;
    return b;
}

// Keeps only the first size bytes, like a file whose transfer stopped there.
Bytes cut(Bytes b, std::size_t size)
{
    b.resize(size);
    return b;
}

// A few bytes inside the entropy-coded data changed, none turned into a marker.
Bytes corruptedInScan()
{
    Bytes b = photo();
    // 20 bytes past the 0xFF 0xDA pair lies beyond a three-component scan header, which is 2
    // marker bytes plus a 12-byte segment. So the six changed bytes are entropy-coded data. This
    // needs at least 26 bytes after the scan marker.
    const std::size_t scan = findMarker(b, 0xDA) + 20;
    // Each byte is XORed with 0x5A, and a result of 0xFF is written as 0x00 instead. An 0xFF there
    // would start a marker and change which kind of damage the decoder reports.
    for (std::size_t i = scan; i < scan + 6; ++i)
        b[i] = static_cast<std::uint8_t>((b[i] ^ 0x5A) == 0xFF ? 0x00 : b[i] ^ 0x5A);
    return b;
}

test::JpegOptions arithmetic()
{
    test::JpegOptions o;
    o.arithmetic = true;
    return o;
}

test::JpegOptions ycck()
{
    test::JpegOptions o;
    o.ycck = true;
    return o;
}

// One row of the table: the input bytes and the outcome expected from both the engine and the
// command line. A null message means the photo resizes. A set warning means it resizes with a
// complaint that strict mode turns into a refusal. A set words is appended in parentheses after
// message on the command line.
struct BrokenCase
{
    const char *name;
    // A factory rather than bytes, so each instance builds its input only when its test runs.
    std::function<Bytes()> bytes;
    const char *message;           // nullptr: resized
    const char *warning = nullptr; // what the codec says it made up or skipped
    const char *words = nullptr;   // the codec's own words for the error, at the terminal
};

// gtest calls this to print a parameter in failure messages. Printing only the name keeps the
// std::function member out of them.
void PrintTo(const BrokenCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each entry either gives message (the engine's error text, and exit status 1 from the tool) or
// leaves it null (resized to 20 x 15, exit status 0). The last three entries have headers that
// claim far more pixels or passes than the bytes hold, and each must be refused with the same
// resource error before that work starts.
const BrokenCase kCases[] = {
    {"bmp_named_jpg", bmpNamedJpg, "JPEG error #53", nullptr,
     "Not a JPEG file: starts with 0x42 0x4d"},
    {"empty", [] { return Bytes{}; }, "JPEG error #42", nullptr, "Empty input file"},
    {"cut_in_header", [] { return cut(photo(), 30); }, "JPEG error #51", nullptr,
     "JPEG datastream contains no image"},
    {"cut_before_scan", [] { return cut(photo(), findMarker(photo(), 0xDA)); }, "JPEG error #59",
     nullptr, "Invalid JPEG file structure: missing SOS marker"},
    {"cut_in_scan", [] { return cut(photo(), photo().size() / 2); }, nullptr,
     "Premature end of JPEG file"},
    {"corrupted_byte_in_scan", corruptedInScan, nullptr,
     "Corrupt JPEG data: 166 extraneous bytes before marker 0xd9"},
    {"twelve_bit", [] { return patched(photo(), 0xC0, 4, 12); }, "JPEG error #15", nullptr,
     "Unsupported JPEG data precision 12"},
    {"lossless", [] { return patched(photo(), 0xC0, 1, 0xC3); }, "JPEG error #60", nullptr,
     "Unsupported JPEG process: SOF type 0xc3"},
    {"arithmetic_coded", [] { return photo(3, arithmetic()); }, nullptr},
    {"cmyk", [] { return photo(4); }, nullptr},
    {"ycck", [] { return photo(4, ycck()); }, nullptr},
    {"gray", [] { return photo(1); }, nullptr},
    {"claims_65500_square", [] { return test::hugeHeader(65500, 65500); },
     "Out of system resources"},
    // 1.4 GB of coefficients from 140 bytes: more than the whole memory budget.
    {"claims_65500_by_11000_progressive_gray", [] { return test::emptyScans(65500, 11000, 1); },
     "Out of system resources"},
    // 100 KB that would take minutes of passes over a 4-megapixel picture.
    {"ten_thousand_empty_scans", [] { return test::emptyScans(2048, 2048, 10'000); },
     "Out of system resources"},
};

class BrokenInputTest : public ::testing::TestWithParam<BrokenCase>
{
protected:
    // The outcome as a line: "resized WxH" or the error message.
    static std::string engine(const std::string &source, const std::string &output)
    {
        try {
            // The sizes are given as strings, as the command line gives them. An Error is the
            // outcome; any other exception type escapes and fails the test.
            ResizeImage(source, output, "20", "15");
        } catch (const Error &e) {
            return e.what();
        }
        // On success the output is decoded back from disk, so a file that was written but cannot
        // be decoded fails here instead of counting as resized.
        const test::Decoded d = test::decodeJpeg(test::readFile(output));
        return "resized " + std::to_string(d.raster.width) + "x" + std::to_string(d.raster.height);
    }
};

TEST_P(BrokenInputTest, EngineAndCommandLineGiveTheSameOutcome)
{
    const BrokenCase &c = GetParam();
    test::TempDir src, dest;
    const std::string source = src.file("photo.jpg");
    // The case's factory runs here, once per test instance.
    test::writeFile(source, c.bytes());
    // A null message means success, which is expected as the size the engine helper reports.
    const std::string expected = c.message ? c.message : "resized 20x15";

    // Engine, over an existing output.
    const std::string output = dest.file("photo.jpg");
    // Three bytes that no resize can produce. A failing case that replaced or truncated the
    // existing output is caught when these bytes are compared below.
    test::writeFile(output, Bytes{1, 2, 3});
    EXPECT_EQ(engine(source, output), expected);
    // Damaged but readable: a strict resize refuses it with the codec's words.
    if (c.warning) {
        ResizeSettings strict;
        strict.strict = true;
        // Its own folder, so a partial file or temporary left by the strict refusal shows up as a
        // non-empty listing.
        test::TempDir strictDest;
        try {
            resizePhoto(source, strictDest.file("photo.jpg"), TargetRule::exact(20, 15), strict);
            // Reached only if resizePhoto returned, that is, if strict mode accepted the damage.
            ADD_FAILURE() << "strict resize wrote it";
        } catch (const Error &e) {
            EXPECT_STREQ(e.what(), c.warning);
        }
        EXPECT_TRUE(strictDest.entries().empty());
    }
    if (c.message) {
        // After a failure the earlier output must be exactly as it was, byte for byte.
        EXPECT_EQ(test::readFile(output), (Bytes{1, 2, 3}));
    }
    // Whether the case failed or succeeded, only the final name may be in the folder. A leftover
    // temporary beside it fails this check.
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"photo.jpg"});

    // Command line, into an empty folder.
    test::TempDir cliDest;
    // The tool runs as a separate process into an empty folder, with the same 20 x 15 target the
    // engine got.
    const auto r = test::runCommand({test::binDir() + "/quorvant-resize", "--width", "20",
                                     "--height", "15", "--dest", cliDest.path(), source});
    if (c.message) {
        EXPECT_EQ(r.exitCode, 1);
        // For "empty", for example, the expected line is "quorvant-resize: <source>: JPEG error
        // #42 (Empty input file)".
        const std::string words = c.words ? std::string(" (") + c.words + ")" : "";
        EXPECT_EQ(r.err, "quorvant-resize: " + source + ": " + c.message + words + "\n");
        EXPECT_TRUE(cliDest.entries().empty());
    } else {
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // A warning is reported as a line with "warning:" after the program name. Without a
        // warning, stderr must be empty.
        const std::string told =
            c.warning ? "quorvant-resize: warning: " + source + ": " + c.warning + "\n" : "";
        EXPECT_EQ(r.err, told);
        EXPECT_EQ(cliDest.entries(), std::vector<std::string>{"photo.jpg"});
    }
    // Neither the engine nor the tool may leave anything next to the input.
    EXPECT_EQ(src.entries(), std::vector<std::string>{"photo.jpg"}) << "nothing beside the source";
}

// Each case name becomes the test name, so names may use only letters, digits and underscores, as
// gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, BrokenInputTest, ::testing::ValuesIn(kCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BrokenInput, PathWithSpacesAndNonAsciiCharacters)
{
    test::TempDir src, dest;
    // A name with spaces and non-ASCII letters, passed as a single argument.
    const std::string source = src.file("Ferien am Meer – Müritz 2024.jpg");
    test::writeFile(source, photo());
    const auto r = test::runCommand(
        {test::binDir() + "/quorvant-resize", "--percent", "50", "--dest", dest.path(), source});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The output keeps exactly the source's file name.
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"Ferien am Meer – Müritz 2024.jpg"});
}

TEST(BrokenInput, FolderAndFifoAsSources)
{
    test::TempDir dir, dest;
    const std::string fifo = dir.file("pipe.jpg");
    // Opening a FIFO for reading without O_NONBLOCK waits for a writer. The tool must refuse this
    // one, and the expected message gives "Not a regular file" as the reason.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto r = test::runCommand(
        {test::binDir() + "/quorvant-resize", "--percent", "50", "--dest", dest.path(), fifo});
    // The tool reports an unreadable source as a per-photo failure, with exit status 1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvant-resize: " + fifo + ": Cannot open file \"" + fifo +
                         "\". Not a regular file\n");
    // A folder is no photo: without -r it is bad usage, and nothing is opened.
    const auto folder = test::runCommand({test::binDir() + "/quorvant-resize", "--percent", "50",
                                          "--dest", dest.path(), dir.path()});
    // A folder given without -r is bad usage, so the exit status is 2 rather than the per-photo
    // status 1 that the FIFO gets.
    EXPECT_EQ(folder.exitCode, 2);
    // rfind(..., 0) == 0 checks only that stderr begins with this text.
    EXPECT_EQ(folder.err.rfind("quorvant-resize: " + dir.path() + ": is a folder; add -r", 0), 0u)
        << folder.err;
    // Neither run may write anything.
    EXPECT_TRUE(dest.entries().empty());
}

// Runs quorvant-resize as an ordinary user: root reads and writes past any permission.
std::vector<std::string> asOrdinaryUser(std::vector<std::string> args)
{
    // Only under root: setpriv switches to user and group 65534 with no supplementary groups, then
    // runs the given command. Otherwise the arguments pass through unchanged.
    if (::geteuid() == 0)
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return args;
}

TEST(BrokenInput, UnreadableSourceAndReadOnlyDestination)
{
    // As root without setpriv, permission bits would not stop the tool, so the checks below could
    // not fail for the reason they test.
    if (::geteuid() == 0 && !test::haveProgram("setpriv"))
        GTEST_SKIP() << "running as root without setpriv";
    const std::string bin = test::binDir() + "/quorvant-resize";
    // The unprivileged user must be able to reach and run the binary. If it cannot, the test is
    // skipped rather than failing on its own setup.
    if (test::runCommand(asOrdinaryUser({bin, "--version"})).exitCode != 0)
        GTEST_SKIP() << "an ordinary user cannot run " << bin << " where it lies";
    // Neither folder's default mode is relied on. The source folder is made traversable and the
    // destination writable by anyone, so only the file modes, and later the destination mode,
    // decide the outcome.
    test::TempDir src, dest;
    ::chmod(src.path().c_str(), 0755);
    ::chmod(dest.path().c_str(), 0777);
    const std::string unreadable = src.file("secret.jpg");
    // The file is written first and only then set to mode 0000, because the test itself must be
    // able to write it.
    test::writeFile(unreadable, photo());
    ::chmod(unreadable.c_str(), 0000);
    const std::string readable = src.file("open.jpg");
    test::writeFile(readable, photo());
    ::chmod(readable.c_str(), 0644);

    auto r = test::runCommand(
        asOrdinaryUser({bin, "--percent", "50", "--dest", dest.path(), unreadable}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvant-resize: " + unreadable + ": Cannot open file \"" + unreadable +
                         "\". Permission denied\n");

    ::chmod(dest.path().c_str(), 0555);
    // The destination is now read-only (0555). The readable source opens, but creating the output
    // fails.
    r = test::runCommand(
        asOrdinaryUser({bin, "--percent", "50", "--dest", dest.path(), readable}));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvant-resize: " + readable + ": Cannot create file \"" + dest.path() +
                         "/open.jpg\". Permission denied\n");
    // Neither failure may leave anything in the destination.
    EXPECT_TRUE(dest.entries().empty());
}

TEST(BrokenInput, FullDiskLeavesNothingAndKeepsWhatWasThere)
{
    if (!test::haveProgram("prlimit"))
        GTEST_SKIP() << "prlimit not installed";
    test::TempDir src, dest;
    const std::string source = src.file("big.jpg");
    // 600 x 400 at 100 % gives an output well past 4096 bytes, so the limit is hit while writing
    // rather than before.
    test::writeFile(source, test::encodeJpeg(test::patternRaster(600, 400, 3)));
    const std::string existing = dest.file("big.jpg");
    // An earlier output under the same name, which the failed run must leave alone.
    test::writeFile(existing, Bytes{4, 5, 6});
    // Files may not grow past 4 KiB: the encoder's first flush fails like a full disk.
    const auto r =
        test::runCommand({"prlimit", "--fsize=4096", test::binDir() + "/quorvant-resize",
                          "--percent", "100", "--dest", dest.path(), source});
    EXPECT_EQ(r.exitCode, 1);
    // The reason is the system's text for EFBIG, the error for a write past the file-size limit.
    EXPECT_EQ(r.err, "quorvant-resize: " + source + ": File too large\n");
    // No partial output or temporary may remain, and the earlier file must keep its bytes.
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"big.jpg"});
    EXPECT_EQ(test::readFile(existing), (Bytes{4, 5, 6}));
}

TEST(BrokenInput, OutputNameTakenByAFolder)
{
    test::TempDir src, dest;
    const std::string source = src.file("p.jpg");
    test::writeFile(source, photo());
    // A directory sits where the output would go, so creating the output fails with the text for
    // EISDIR.
    ASSERT_EQ(::mkdir(dest.file("p.jpg").c_str(), 0755), 0);
    const auto r = test::runCommand(
        {test::binDir() + "/quorvant-resize", "--percent", "50", "--dest", dest.path(), source});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvant-resize: " + source + ": Cannot create file \"" + dest.path() +
                         "/p.jpg\". Is a directory\n");
}

} // namespace
} // namespace quorvant
