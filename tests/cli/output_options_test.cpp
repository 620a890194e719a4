// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-resize's options for names, existing files, dates and a size limit, run as a user
// runs them.

#include "cli/options.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvant {
namespace {

using test::Bytes;

// Each bad value ends the run with exit code 2 and a message naming the fault; the destination is
// the source's own folder, so any file written would show up beside p.jpg.
TEST(OutputOptions, BadValuesAreUsageErrors)
{
    test::TempDir dir;
    const std::string photo = dir.file("p.jpg");
    test::writeFile(photo, test::photoJpeg(10, 10));
    // The case's arguments go in front of these, so each case differs from a valid run only in its
    // own option.
    const std::vector<std::string> base = {"--percent", "50", "--dest", dir.path(), photo};
    // `says` only has to appear somewhere in the error output, so the --max-size cases give just
    // the tail that quotes the value; 99999999999999999999 is past the largest 64-bit count
    // (18446744073709551615), and that count times G overflows too.
    const struct
    {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"--name", "a/{name}.jpg"}, "--name: a name pattern names a file, not a folder"},
        {{"--name", "{size}.jpg"}, "--name: unknown token in name pattern '{size}.jpg'"},
        {{"--name="}, "--name: a name pattern must not be empty"},
        {{"--if-exists", "ask"}, "--if-exists takes replace, skip or number, not 'ask'"},
        {{"--no-clobber", "--if-exists", "number"}, "--no-clobber is --if-exists skip"},
        {{"--max-size", "0"}, "--max-size takes a size in bytes, as 500K or 2M (at least 1)"},
        {{"--max-size", "5X"}, "not '5X'"},
        {{"--max-size", "K"}, "not 'K'"},
        {{"--max-size", "-5K"}, "not '-5K'"},
        {{"--max-size", "99999999999999999999"}, "not '99999999999999999999'"},
        {{"--max-size", "18446744073709551615G"}, "not '18446744073709551615G'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.says);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), base.begin(), base.end());
        const auto r = test::runResizeTool(args);
        // Exit code 2 marks a usage error, set apart from the exit code 1 of a failed file under
        // --strict below.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(dir.entries(), std::vector<std::string>{"p.jpg"});
    }
}

// What each option puts into the one request the engine runs.
TEST(OutputOptions, OptionsBecomeTheRequest)
{
    // Only parses the options and returns the request, without running the tool or touching the
    // made-up paths.
    const auto requestFor = [](std::vector<std::string> args) {
        args.insert(args.end(), {"--percent", "50", "--dest", "/d", "p.jpg"});
        return cli::parseOptions(args, 1).request;
    };
    // K, M and G count in powers of 1000, KiB and MiB in powers of 1024, a trailing B changes
    // nothing and a bare number is bytes; maxBytes is 0 where no --max-size is given.
    const struct
    {
        std::vector<std::string> args;
        ExistingOutputs existing;
        std::uint64_t maxBytes;
    } cases[] = {
        {{}, ExistingOutputs::Replace, 0},
        {{"--no-clobber"}, ExistingOutputs::Keep, 0},
        {{"--no-clobber", "--if-exists=skip"}, ExistingOutputs::Keep, 0},
        {{"--if-exists", "number"}, ExistingOutputs::Number, 0},
        {{"--if-exists", "replace"}, ExistingOutputs::Replace, 0},
        {{"--max-size", "500K"}, ExistingOutputs::Replace, 500'000},
        {{"--max-size=500KB"}, ExistingOutputs::Replace, 500'000},
        {{"--max-size", "2M"}, ExistingOutputs::Replace, 2'000'000},
        {{"--max-size", "2MiB"}, ExistingOutputs::Replace, 2 * 1024 * 1024},
        {{"--max-size", "512KiB"}, ExistingOutputs::Replace, 512 * 1024},
        {{"--max-size", "1G"}, ExistingOutputs::Replace, 1'000'000'000},
        {{"--max-size", "12345"}, ExistingOutputs::Replace, 12345},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunRequest request = requestFor(c.args);
        EXPECT_EQ(request.settings.existing, c.existing);
        EXPECT_EQ(request.settings.maxBytes, c.maxBytes);
    }
    // Without --name or --keep-dates the pattern is empty and dates are not kept.
    const RunRequest plain = requestFor({});
    EXPECT_EQ(plain.settings.names, "");
    EXPECT_FALSE(plain.settings.keepDates);
    const RunRequest named = requestFor({"--name", "{name}-{n}.jpg", "--keep-dates"});
    EXPECT_EQ(named.settings.names, "{name}-{n}.jpg");
    EXPECT_TRUE(named.settings.keepDates);
}

// The options together, end to end: names, numbers for taken names, the size limit and dates.
TEST(OutputOptions, NamedNumberedLimitedAndDated)
{
    test::TempDir src, dest;
    const std::string a = src.file("a.jpg"), b = src.file("b.jpg");
    test::writeFile(a, test::photoJpeg(120, 80, 1));
    test::writeFile(b, test::photoJpeg(80, 120, 2));
    // utimensat takes the access time first and the modification time second, so b's modification
    // time is 1'300'000'000 s and 500 ns.
    const struct timespec times[2] = {{1'100'000'000, 0}, {1'300'000'000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, b.c_str(), times, 0), 0);
    // A one-byte b-web.jpg already in the destination makes b's output take the number (1) and
    // must itself stay as it was.
    test::writeFile(dest.file("b-web.jpg"), Bytes{1});
    const auto r = test::runResizeTool({"--fit", "60x60", "--name", "{name}-web.{ext}",
                                        "--if-exists", "number", "--max-size", "3K",
                                        "--keep-dates", "--dest", dest.path(), a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Image(s) Resized!\n");
    EXPECT_EQ(dest.entries(),
              (std::vector<std::string>{"a-web.jpg", "b-web (1).jpg", "b-web.jpg"}));
    EXPECT_EQ(test::readFile(dest.file("b-web.jpg")), Bytes{1});
    EXPECT_LE(test::readFile(dest.file("a-web.jpg")).size(), 3000u);
    EXPECT_LE(test::readFile(dest.file("b-web (1).jpg")).size(), 3000u);
    // b is 80 x 120, so fitting it into 60 x 60 makes it 40 x 60.
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("b-web (1).jpg"))).raster.height, 60);
    struct stat st;
    ASSERT_EQ(::stat(dest.file("b-web (1).jpg").c_str(), &st), 0);
    // --keep-dates carries the modification time over to the nanosecond.
    EXPECT_EQ(st.st_mtim.tv_sec, 1'300'000'000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 500);
}

// A name near the longest a folder takes, already there: the numbered output fits, its stem cut
// where a character begins, and is written rather than failing with "File name too long".
TEST(OutputOptions, NumbersFitOnTheLongestNames)
{
    // Each source name is 255 bytes or less, and " (1)" adds 4 bytes, so the stem is cut to make
    // room: 251 a's become 247 before " (1).jpg", 255 bytes again.
    const std::string e = "\xc3\xa9"; // é
    const struct
    {
        const char *what;
        std::string source; // its file name
        std::vector<std::string> pattern;
        std::string taken, written;
    } cases[] = {
        {"ASCII",
         std::string(251, 'a') + ".jpg",
         {},
         std::string(251, 'a') + ".jpg",
         std::string(247, 'a') + " (1).jpg"},
        {"UTF-8 at the cut",
         std::string(246, 'a') + e + "b.jpg",
         {},
         std::string(246, 'a') + e + "b.jpg",
         std::string(246, 'a') + " (1).jpg"},
        {"no extension",
         std::string(255, 'a'),
         {},
         std::string(255, 'a'),
         std::string(251, 'a') + " (1)"},
        {"named by a pattern",
         std::string(247, 'a') + ".JPG",
         {"--name", "{name}-web.{ext}"},
         std::string(247, 'a') + "-web.JPG",
         std::string(247, 'a') + " (1).JPG"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir src, dest;
        test::writeFile(src.file(c.source), test::photoJpeg(20, 10));
        test::writeFile(dest.file(c.taken), Bytes{1});
        std::vector<std::string> args = {"--percent", "50",        "--if-exists",     "number",
                                         "--dest",    dest.path(), src.file(c.source)};
        args.insert(args.end(), c.pattern.begin(), c.pattern.end());
        const auto r = test::runResizeTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Sorted, since the destination's entries are compared in sorted order.
        std::vector<std::string> both = {c.taken, c.written};
        std::ranges::sort(both);
        EXPECT_EQ(dest.entries(), both);
        // The 20 x 10 source at 50 percent is 10 x 5, so the written file is the resized photo.
        EXPECT_EQ(test::sizeOf(dest.file(c.written)), (test::PictureSize{10, 5}));
    }
}

// A limit that not even quality 1 meets: a warning, or with --strict a failure.
TEST(OutputOptions, SizeLimitTooSmall)
{
    test::TempDir src, dest;
    const std::string photo = src.file("p.jpg");
    test::writeFile(photo, test::photoJpeg(64, 64));
    // 64 x 64 at full size cannot be made to fit in 100 bytes, so the file is written at quality 1
    // with a warning and exit code 0.
    auto r = test::runResizeTool(
        {"--percent", "100", "--max-size", "100", "--dest", dest.path(), photo});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "quorvant-resize: warning: " + photo +
                         ": does not fit in 100 bytes even at quality 1; written at quality 1\n");
    // --if-exists number would let a second output be written as a numbered name, so the entries
    // checked below show that the strict failure writes nothing.
    r = test::runResizeTool({"--percent", "100", "--max-size", "100", "--strict", "--dest",
                             dest.path(), "--if-exists", "number", photo});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "quorvant-resize: " + photo + ": does not fit in 100 bytes even at quality 1\n");
    // Only the p.jpg from the first run is there: no numbered copy was made by the failing run.
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"p.jpg"});
}

} // namespace
} // namespace quorvant
