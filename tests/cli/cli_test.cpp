// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-resize, run as a user runs it.

#include "cli/options.h"

#include "resize/picture_formats.h"
#include "resize/resize_image.h"

#include "metadata_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace quorvant {
namespace {

using test::Bytes;

TEST(CommandLine, HelpAndVersion)
{
    // The result carries the exit code and the contents of both output streams.
    const auto help = test::runResizeTool({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // rfind(text, 0) == 0 checks only that stdout begins with the usage line; the lines after it
    // are not checked.
    EXPECT_EQ(help.out.rfind("Usage: quorvant-resize --width W --height H --dest DIR", 0), 0u);
    const auto version = test::runResizeTool({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // Only the first line, including its newline, is compared; the version macro is a string
    // literal joined to the others at compile time. If stdout had no newline, find would return
    // npos, npos + 1 would wrap to 0, and the empty substring would fail the check.
    EXPECT_EQ(version.out.substr(0, version.out.find('\n') + 1),
              "quorvant-resize " QUORVANT_VERSION "\n"); // CMake's, as every part says it
}

// --filter takes every scaler by its word, and --help names each of them; it names every format
// whose outputs are named with JPEG's extension.
TEST(CommandLine, HelpAndFilterGoByTheTables)
{
    // The help text is taken from cli::usageText directly; no process is run.
    const std::string help = cli::usageText();
    std::string words;
    for (const ScalerRow &row : scalerRows()) {
        // Each row's word, given to --filter, must parse to that row's filter. A word that is
        // rejected, or that maps to a different filter, fails here.
        const cli::CommandLine line = cli::parseOptions(
            {"--percent", "50", "--filter", std::string(row.word), "--dest", "/d", "p.jpg"}, 1);
        EXPECT_EQ(line.request.settings.filter, row.filter) << row.word;
        // Each word must also appear with a space on each side somewhere in the help. The next
        // statement builds words by putting "|" before every word except the first, so rows named
        // a and b give "a|b".
        EXPECT_NE(help.find(" " + std::string(row.word) + " "), std::string::npos) << row.word;
        (words += words.empty() ? "" : "|") += row.word;
    }
    // The joined words must form a help line of their own, indented six spaces and starting with
    // "--filter". A row added to the table but missing from that line fails this check.
    EXPECT_NE(help.find("\n      --filter " + words + "\n"), std::string::npos) << help;
    for (const PictureFormat &format : pictureFormats()) {
        // Formats are compared by address, so only the JPEG format object itself is exempt. Every
        // other format's label must appear in the help.
        if (&format != &jpegFormat()) {
            EXPECT_NE(help.find(format.label), std::string::npos) << format.label;
        }
    }
}

TEST(CommandLine, BadUsageExitsWithTwoAndSaysWhy)
{
    test::TempDir dir;
    const std::string photo = dir.file("p.jpg");
    // A real photo and folder exist, so each case fails for the reason it names and not because a
    // file is missing.
    test::writeFile(photo, test::photoJpeg(10, 10));
    const std::string d = dir.path();
    // args is passed to the tool unchanged. says is a piece of text that must appear somewhere in
    // stderr.
    struct Case
    {
        std::vector<std::string> args;
        std::string says;
    };
    // Some cases need a note. "-width" is read as bundled short options and fails at -w. "-qx"
    // accepts -q and fails at -x. In "-p50 -d d -j" the missing value is reported before the
    // missing photo. --percent is checked against the range 0 to 1000 here; 0 passes this check
    // and is refused later, for each photo.
    const Case cases[] = {
        {{}, "give the new size"},
        {{"--width", "10", "--dest", d, photo}, "--width and --height go together"},
        {{"--width", "10", "--height", "10", "--percent", "5", "--dest", d, photo},
         "give one way of sizing"},
        {{"--fit", "10x10", "--percent", "5", "--dest", d, photo}, "give one way of sizing"},
        {{"--fit", "10x10", "--width", "5", "--height", "5", "--dest", d, photo},
         "give one way of sizing"},
        {{"--fit", "10", "--dest", d, photo},
         "--fit takes WxH, each a whole number from 1 to 5000 (as in 1920x1080), not '10'"},
        {{"--fit", "0x10", "--dest", d, photo}, "not '0x10'"},
        {{"--fit", "10x5001", "--dest", d, photo}, "not '10x5001'"},
        {{"--fit", "x10x10", "--dest", d, photo}, "not 'x10x10'"},
        {{"--fit", "10x-5", "--dest", d, photo}, "not '10x-5'"},
        {{"--fit=10x", "--dest", d, photo}, "not '10x'"},
        {{"--fit", "99999999999x1", "--dest", d, photo}, "not '99999999999x1'"},
        {{"--width", "10", "--height", "10", "--shrink-only", "--dest", d, photo},
         "--shrink-only goes with --fit or --percent"},
        {{"--percent", "50", "--quality", "0", "--dest", d, photo},
         "--quality takes a whole number from 1 to 100, not '0'"},
        {{"--percent", "50", "--quality=101", "--dest", d, photo}, "not '101'"},
        {{"--percent", "50", "--quality", "high", "--dest", d, photo}, "not 'high'"},
        {{"--percent", "50", "--filter", "bicubic", "--dest", d, photo},
         "--filter takes nearest or lanczos, not 'bicubic'"},
        {{"--percent", "50", "--filter=", "--dest", d, photo}, "not ''"},
        {{"--percent", "50", "--filter", "Lanczos", "--dest", d, photo}, "not 'Lanczos'"},
        {{"--percent", "50", "--dest", d, photo, "--filter"}, "option '--filter' needs a value"},
        {{"--percent", "50", "--keep-gps", "--dest", d, photo},
         "--keep-gps goes with --keep-metadata"},
        {{"--fit"}, "option '--fit' needs a value"},
        {{"--width", "abc", "--height", "10", "--dest", d, photo},
         "--width: 'abc' is not a valid integer value"},
        {{"--width", "5001", "--height", "10", "--dest", d, photo},
         "--width: Image size too large to process"},
        {{"--width", "10", "--height", "0", "--dest", d, photo},
         "--height: Image size too small to process"},
        {{"--width", "-5", "--height", "10", "--dest", d, photo},
         "--width: Image size too small to process"},
        {{"--percent", "1001", "--dest", d, photo},
         "--percent takes a whole number from 0 to 1000"},
        {{"--percent", "50", "--jobs", "0", "--dest", d, photo}, "--jobs takes a whole number"},
        {{"--percent", "50", "--frobnicate", "--dest", d, photo}, "unknown option '--frobnicate'"},
        {{"--percent", "50", photo}, "give the destination folder with --dest"},
        {{"--percent", "50", "--dest", d}, "no photo to resize"},
        {{"--percent", "50", "--dest", photo, photo}, photo + ": not an existing folder"},
        {{"--percent", "50", "--dest", d + "/missing", photo}, "not an existing folder"},
        {{"--percent"}, "option '--percent' needs a value"},
        {{"-p50", "-d", d, "-j"}, "option '--jobs' needs a value"},
        {{"-p50", "-qx", "-d", d, photo}, "unknown option '-x'"},
        {{"-p50", "--quiet=yes", "-d", d, photo}, "option '--quiet' takes no value"},
        {{"-p50", "--ke", "-d", d, photo},
         "option '--ke' is ambiguous: --keep-metadata, --keep-gps, --keep-dates, --keep-going"},
        {{"--h"}, "option '--h' is ambiguous: --height, --help"},
        {{"-width", "10", "-d", d, photo}, "unknown option '-w'"},
    };
    for (const Case &c : cases) {
        // The arguments are joined so that SCOPED_TRACE names the failing case.
        std::string joined;
        for (const auto &a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const auto r = test::runResizeTool(c.args);
        // Every usage error exits with status 2, starts stderr with the program name and prints
        // nothing on stdout.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.err.rfind("quorvant-resize: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // After all the cases the folder still holds only the photo. No usage error wrote an output,
    // not even the cases whose --dest points at the photo itself.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"p.jpg"});
}

TEST(CommandLine, ResizesToPixelsAndToEachPhotosOwnPercentage)
{
    test::TempDir src, dest;
    // Two shapes, one wider than tall and one taller than wide.
    test::writeFile(src.file("wide.jpg"), test::photoJpeg(41, 31));
    test::writeFile(src.file("tall.jpg"), test::photoJpeg(20, 45));

    const auto pixels =
        test::runResizeTool({"--width", "x10", "--height", "7", "--dest", dest.path(),
                             src.file("wide.jpg"), src.file("tall.jpg")});
    EXPECT_EQ(pixels.exitCode, 0) << pixels.err;
    // On success stdout holds one summary line.
    EXPECT_EQ(pixels.out, "Image(s) Resized!\n");
    EXPECT_EQ(pixels.err, "") << "no progress when stderr is not a terminal";
    // An exact size ignores each photo's own shape, so both photos come out the same size.
    for (const char *name : {"wide.jpg", "tall.jpg"}) {
        const auto d = test::decodeJpeg(test::readFile(dest.file(name)));
        EXPECT_EQ(d.raster.width, 16);
        EXPECT_EQ(d.raster.height, 7);
    }

    // 50 % rounds up: 41 x 31 -> 21 x 16, 20 x 45 -> 10 x 23.
    const auto percent = test::runResizeTool({"--percent=50", "-d", dest.path(), "-q", "-j", "2",
                                              src.file("wide.jpg"), src.file("tall.jpg")});
    // This second run writes into the same folder. Without --no-clobber it replaces the first
    // run's outputs, as the new sizes show.
    EXPECT_EQ(percent.exitCode, 0) << percent.err;
    const auto wide = test::decodeJpeg(test::readFile(dest.file("wide.jpg")));
    const auto tall = test::decodeJpeg(test::readFile(dest.file("tall.jpg")));
    EXPECT_EQ(std::make_pair(wide.raster.width, wide.raster.height), std::make_pair(21, 16));
    EXPECT_EQ(std::make_pair(tall.raster.width, tall.raster.height), std::make_pair(10, 23));
}

// The box takes each photo's own shape; with --shrink-only only what is larger shrinks.
TEST(CommandLine, FitsEachPhotoIntoTheBox)
{
    test::TempDir src;
    // Three shapes: wider than the box, taller than the box, and smaller than the box in both
    // sides.
    test::writeFile(src.file("wide.jpg"), test::photoJpeg(400, 300));
    test::writeFile(src.file("tall.jpg"), test::photoJpeg(90, 120));
    test::writeFile(src.file("small.jpg"), test::photoJpeg(40, 30));
    // Each row gives the sizing options and the expected size of each photo. 400 x 300 into 100 x
    // 100 scales by min(100/400, 100/300) = 0.25, giving 100 x 75. Into 200 x 100 it scales by
    // 1/3, and 133.3 rounds up to 134. Without --shrink-only the 40 x 30 photo grows to 100 x 75.
    // With --shrink-only, and for --percent 150, photos no larger than the target keep their size.
    // The capital X in "100X100" is accepted.
    const struct
    {
        std::vector<std::string> sizing;
        const char *wide, *tall, *small;
    } cases[] = {
        {{"--fit", "100x100"}, "100x75", "75x100", "100x75"},
        {{"--fit=100X100", "--shrink-only"}, "100x75", "75x100", "40x30"},
        {{"--fit", "200x100", "--shrink-only"}, "134x100", "75x100", "40x30"},
        {{"--percent", "150", "--shrink-only"}, "400x300", "90x120", "40x30"},
        {{"--percent", "50", "--shrink-only"}, "200x150", "45x60", "20x15"},
    };
    for (const auto &c : cases) {
        // The first two sizing words name the trace; every row has at least two.
        SCOPED_TRACE(c.sizing[0] + " " + c.sizing[1]);
        // A fresh destination for each row, so an output left by an earlier row cannot pass for
        // this row's.
        test::TempDir dest;
        std::vector<std::string> args = c.sizing;
        args.insert(args.end(), {"--dest", dest.path(), src.file("wide.jpg"), src.file("tall.jpg"),
                                 src.file("small.jpg")});
        const auto r = test::runResizeTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Decodes an output from disk and formats its size as "WxH" for comparison with the table.
        const auto size = [&](const char *name) {
            const auto d = test::decodeJpeg(test::readFile(dest.file(name))).raster;
            return std::to_string(d.width) + "x" + std::to_string(d.height);
        };
        EXPECT_EQ(size("wide.jpg"), c.wide);
        EXPECT_EQ(size("tall.jpg"), c.tall);
        EXPECT_EQ(size("small.jpg"), c.small);
    }
}

// An existing output is left byte for byte as it was, the run goes on, and the last line counts
// both.
TEST(CommandLine, NoClobberSkipsExistingOutputs)
{
    // The same run with one job and with three, so the skip message and the counts must not depend
    // on how the work is spread.
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        test::TempDir src, dest;
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
            test::writeFile(src.file(name), test::photoJpeg(20, 20));
        const Bytes earlier = test::photoJpeg(7, 7);
        // An existing output whose size and bytes differ from what the run would write.
        test::writeFile(dest.file("b.jpg"), earlier);
        const auto r = test::runResizeTool({"--percent", "50", "--no-clobber", "--jobs", jobs,
                                            "--dest", dest.path(), src.file("a.jpg"),
                                            src.file("b.jpg"), src.file("c.jpg")});
        // A skip is not a failure: the exit status stays 0.
        EXPECT_EQ(r.exitCode, 0);
        // The skip line names the existing output path, not the source.
        EXPECT_EQ(r.err, "quorvant-resize: " + dest.path() + "/b.jpg: exists, skipped\n");
        EXPECT_EQ(r.out, "Image(s) Resized! 2 written, 1 skipped.\n");
        EXPECT_EQ(test::readFile(dest.file("b.jpg")), earlier);
        // c.jpg, which comes after the skipped photo, is still written at 50 %: 20 becomes 10.
        EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("c.jpg"))).raster.width, 10);
    }
}

// The options reach the engine as they were given: the output is the engine's own for that
// quality, filter and metadata; without --filter, and with --filter nearest, the nearest
// neighbour's bytes.
TEST(CommandLine, QualityFilterAndKeptMetadata)
{
    test::TempDir src;
    const std::string photo = src.file("p.jpg");
    test::writeFile(photo, test::photoJpeg(64, 48));
    // Adds the metadata checked below: a capture date, a GPS latitude and orientation 6.
    test::addSampleMetadata(photo);
    // Each row gives the extra options and the settings the engine must receive from them. Rows
    // without --quality expect 90. The filter member defaults to Nearest, so rows without --filter
    // expect the nearest neighbour.
    const struct
    {
        std::vector<std::string> options;
        int quality;
        MetadataToKeep metadata;
        ScalingFilter filter = ScalingFilter::Nearest;
    } cases[] = {
        {{}, 90, MetadataToKeep::None},
        {{"--quality", "40"}, 40, MetadataToKeep::None},
        {{"--keep-metadata"}, 90, MetadataToKeep::AllButGps},
        {{"--keep-metadata", "--keep-gps", "--quality=100"}, 100, MetadataToKeep::All},
        {{"--filter", "nearest"}, 90, MetadataToKeep::None},
        {{"--filter=lanczos", "--keep-metadata"},
         90,
         MetadataToKeep::AllButGps,
         ScalingFilter::Lanczos},
        {{"--filter", "lanczos", "--quality", "75"},
         75,
         MetadataToKeep::None,
         ScalingFilter::Lanczos},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        test::TempDir dest;
        std::vector<std::string> args = {"--fit", "32x32", "--dest", dest.path(), photo};
        // The case's options go in front of the fixed arguments.
        args.insert(args.begin(), c.options.begin(), c.options.end());
        const auto r = test::runResizeTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // The same settings are given straight to the engine. Its output must match the tool's
        // byte for byte, so both must give identical bytes for identical input.
        ResizeSettings options;
        options.quality = c.quality;
        options.metadata = c.metadata;
        options.filter = c.filter;
        // Shown on its side: 48 x 64 into 32 x 32.
        resizePhoto(photo, dest.file("engine.jpg"), TargetRule::exact(24, 32), options);
        EXPECT_TRUE(test::readFile(dest.file("p.jpg")) == test::readFile(dest.file("engine.jpg")));
        const auto kept = test::readMetadata(dest.file("p.jpg"));
        // The capture date survives whenever metadata is kept. The GPS latitude survives only when
        // GPS is kept as well.
        EXPECT_EQ(kept.contains("Exif.Photo.DateTimeOriginal"),
                  c.metadata != MetadataToKeep::None);
        EXPECT_EQ(kept.contains("Exif.GPSInfo.GPSLatitude"), c.metadata == MetadataToKeep::All);
    }
}

// A photo stored 41 x 31 and shown on its side is 31 x 41: --percent and the output take the
// shown sides, --ignore-orientation the stored ones, and gives what the photo gave before.
TEST(CommandLine, PhotosComeOutUprightUnlessOrientationIsIgnored)
{
    test::TempDir src, shown, stored, plain;
    // A 41 x 31 raster with EXIF orientation 6, so it is shown 31 x 41.
    test::writeFile(src.file("turned.jpg"),
                    test::encodeJpeg(test::patternRaster(41, 31, 3),
                                     {.segments = {test::exifSegment(6, true)}}));
    // The same pixels without orientation, resized into their own folder. Its output therefore
    // gets the Copy prefix, which is the name the comparison below reads.
    test::writeFile(plain.file("turned.jpg"), test::photoJpeg(41, 31));

    const auto upright =
        test::runResizeTool({"--percent", "50", "--dest", shown.path(), src.file("turned.jpg")});
    const auto asStored = test::runResizeTool({"--percent", "50", "--ignore-orientation", "--dest",
                                               stored.path(), src.file("turned.jpg")});
    const auto before =
        test::runResizeTool({"--percent", "50", "--dest", plain.path(), plain.file("turned.jpg")});
    EXPECT_EQ(upright.exitCode, 0) << upright.err;
    EXPECT_EQ(asStored.exitCode, 0) << asStored.err;
    EXPECT_EQ(before.exitCode, 0) << before.err;
    const auto d = test::decodeJpeg(test::readFile(shown.file("turned.jpg")));
    // The shown 31 x 41 at 50 % rounds up to 16 x 21.
    EXPECT_EQ(std::make_pair(d.raster.width, d.raster.height), std::make_pair(16, 21));
    // With orientation ignored, the output must equal byte for byte the output of the unturned
    // twin.
    EXPECT_EQ(test::readFile(stored.file("turned.jpg")),
              test::readFile(plain.file("Copy turned.jpg")));
}

// Kept metadata says how the written pixels are to be shown: already upright, or still as the
// source stored them.
TEST(CommandLine, AKeptOrientationTellsHowTheWrittenPixelsAreShown)
{
    test::TempDir src;
    const std::string photo = src.file("p.jpg");
    test::writeFile(photo, test::photoJpeg(64, 48));
    test::addSampleMetadata(photo); // orientation 6: shown on its side, 48 x 64
    // Stored as 64 x 48. Upright at 50 %, the output is 24 x 32 and the kept orientation becomes
    // 1. With --ignore-orientation the pixels stay 32 x 24 and the kept orientation stays 6.
    const struct
    {
        std::vector<std::string> options;
        const char *size;
        const char *orientation;
    } cases[] = {
        {{}, "24x32", "1"},
        {{"--ignore-orientation"}, "32x24", "6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        test::TempDir dest;
        std::vector<std::string> args = {"--percent", "50",        "--keep-metadata",
                                         "--dest",    dest.path(), photo};
        args.insert(args.begin(), c.options.begin(), c.options.end());
        const auto r = test::runResizeTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto d = test::decodeJpeg(test::readFile(dest.file("p.jpg"))).raster;
        EXPECT_EQ(std::to_string(d.width) + "x" + std::to_string(d.height), c.size);
        const auto kept = test::readMetadata(dest.file("p.jpg"));
        // Both the EXIF tag and its XMP counterpart are checked, and both must hold the same
        // value.
        EXPECT_EQ(kept.at("Exif.Image.Orientation"), c.orientation);
        EXPECT_EQ(kept.at("Xmp.tiff.Orientation"), c.orientation);
    }
}

TEST(CommandLine, SourcesOwnFolderGetsCopyNames)
{
    test::TempDir dir;
    const Bytes original = test::photoJpeg(30, 20);
    test::writeFile(dir.file("p.jpg"), original);
    // "dir/." names the source's own folder with a different spelling. The tool must still
    // recognise it and write under a Copy name instead of over the source.
    const auto r =
        test::runResizeTool({"--percent", "50", "--dest", dir.path() + "/.", dir.file("p.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Copy p.jpg", "p.jpg"}));
    // The source keeps its bytes.
    EXPECT_EQ(test::readFile(dir.file("p.jpg")), original);
}

TEST(CommandLine, StopsAtTheFirstFailingPhoto)
{
    for (const char *jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        test::TempDir src, dest;
        test::writeFile(src.file("a.jpg"), test::photoJpeg(20, 20));
        test::writeFile(src.file("c.jpg"), test::photoJpeg(20, 20));
        const std::string missing = src.file("b.jpg");
        // The middle one of the three sources does not exist.
        const auto r =
            test::runResizeTool({"--percent", "50", "--jobs", jobs, "--dest", dest.path(),
                                 src.file("a.jpg"), missing, src.file("c.jpg")});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "quorvant-resize: " + missing + ": Cannot open file \"" + missing +
                             "\". No such file or directory\n");
        EXPECT_EQ(r.out, "");
        // Only the photo before the failure is written; c.jpg after it is not, even with three
        // jobs. stdout stays empty because no summary line follows a failure.
        EXPECT_EQ(dest.entries(), std::vector<std::string>{"a.jpg"});
    }
}

// What scripts rely on, as a table: how options are read, what goes to standard output and
// standard error, the exit status and what is written. "{S}" stands for the sources' folder,
// "{D}" for the destination.
TEST(CommandLine, ForScripts)
{
    // Each row gives a label, arguments with placeholders, the expected exit code and output of
    // both streams, and the names expected in the destination.
    struct Case
    {
        const char *what;
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
        std::vector<std::string> written;
    };
    // The error quotes the first two bytes of the "not jpg" file. This line recurs in several
    // rows.
    const std::string bad53 =
        "quorvant-resize: {S}/bad.jpg: JPEG error #53 (Not a JPEG file: starts with 0x6e 0x6f)\n";
    const std::vector<std::string> both = {"a.jpg", "b c.jpg"};
    // Some rows need a note. In "quiet skips silently", {D}/a.jpg is itself a source whose output
    // lands in its own folder, so it is written as "Copy a.jpg", while {S}/a.jpg is skipped
    // because a.jpg exists. The NUL row gives an explicit length, 22 = 9 + 1 + 11 + 1, because the
    // literal contains NULs. In the last row the name with a real newline is quoted with $'\n',
    // and the name holding a backslash and n is only put in quotes.
    const Case cases[] = {
        {"bundled, attached values",
         {"-qj2", "-p50", "-d{D}", "{S}/a.jpg", "{S}/b c.jpg"},
         0,
         "",
         "",
         both},
        {"abbreviated, options after files",
         {"{S}/a.jpg", "--perc", "50", "--qual=80", "--de={D}", "{S}/b c.jpg"},
         0,
         "Image(s) Resized!\n",
         "",
         both},
        {"quiet skips silently",
         {"-p50", "--no-clobber", "--quiet", "-d", "{D}", "{S}/a.jpg", "{D}/a.jpg"},
         0,
         "",
         "",
         {"Copy a.jpg", "a.jpg"}},
        {"print outputs, quoted as ls quotes",
         {"-p50", "--print-outputs", "-d", "{D}", "{S}/a.jpg", "{S}/b c.jpg"},
         0,
         "{D}/a.jpg\n'{D}/b c.jpg'\n",
         "",
         both},
        {"print outputs, NUL-separated",
         {"-p50", "-v0", "-d", "{D}", "{S}/a.jpg", "{S}/b c.jpg"},
         0,
         std::string("{D}/a.jpg\0{D}/b c.jpg\0", 22),
         "",
         both},
        {"keep going past a bad photo",
         {"-p50", "--keep-going", "-v", "-d", "{D}", "{S}/a.jpg", "{S}/bad.jpg", "{S}/b c.jpg"},
         1,
         "{D}/a.jpg\n'{D}/b c.jpg'\n",
         bad53,
         both},
        {"keep going on three threads",
         {"-p50", "--keep-going", "-j3", "-d", "{D}", "{S}/bad.jpg", "{S}/a.jpg", "{S}/none.jpg",
          "{S}/b c.jpg"},
         1,
         "",
         bad53 + "quorvant-resize: {S}/none.jpg: Cannot open file \"{S}/none.jpg\". No such "
                 "file or directory\n",
         both},
        {"stops at a bad photo by default",
         {"-p50", "-d", "{D}", "{S}/a.jpg", "{S}/bad.jpg", "{S}/b c.jpg"},
         1,
         "",
         bad53,
         {"a.jpg"}},
        {"a real newline and the text \\n print apart",
         {"-p50", "--keep-going", "-d", "{D}", "{S}/n\nl.jpg", "{S}/n\\nl.jpg"},
         1,
         "",
         "quorvant-resize: '{S}/n'$'\\n''l.jpg': Cannot open file \"{S}/n\\nl.jpg\". No such "
         "file or directory\n"
         "quorvant-resize: '{S}/n\\nl.jpg': Cannot open file \"{S}/n\\nl.jpg\". No such file "
         "or directory\n",
         {}},
    };
    test::TempDir src;
    test::writeFile(src.file("a.jpg"), test::photoJpeg(20, 20));
    test::writeFile(src.file("b c.jpg"), test::photoJpeg(30, 20));
    test::writeFile(src.file("bad.jpg"), Bytes{'n', 'o', 't', ' ', 'j', 'p', 'g'});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dest;
        // Replaces every {S} and {D}; the 3 passed to replace is the length of each mark. Each
        // search starts again from the front of the text.
        const auto fill = [&](std::string text) {
            for (const auto &[mark, path] : {std::pair{"{S}", src.path()}, {"{D}", dest.path()}}) {
                for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
                    text.replace(at, 3, path);
            }
            return text;
        };
        std::vector<std::string> args;
        for (const std::string &arg : c.args)
            args.push_back(fill(arg));
        // Only this row needs an output already in the destination, so there is something to skip.
        if (c.what == std::string("quiet skips silently"))
            test::writeFile(dest.file("a.jpg"), test::photoJpeg(5, 5));
        const auto r = test::runResizeTool(args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, fill(c.out));
        EXPECT_EQ(r.err, fill(c.err));
        // The names found in the destination must match the row's list. In failure rows that is
        // only what was written despite the bad photo.
        EXPECT_EQ(dest.entries(), c.written);
    }
}

TEST(CommandLine, PercentageBeyondTheSizeLimitFailsThatPhoto)
{
    test::TempDir src, dest;
    // 2600 x 8 at 200 % would be 5200 wide, beyond the 5000 limit the --fit message names. The
    // option parses, but this photo fails with exit status 1.
    test::writeFile(src.file("wide.jpg"), test::photoJpeg(2600, 8));
    const auto r =
        test::runResizeTool({"--percent", "200", "--dest", dest.path(), src.file("wide.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err,
              "quorvant-resize: " + src.file("wide.jpg") + ": Image size too large to process\n");
    EXPECT_TRUE(dest.entries().empty());

    // 0 lies within the option's range of 0 to 1000, but it gives a zero-sized target, which is
    // refused for each photo.
    const auto zero =
        test::runResizeTool({"--percent", "0", "--dest", dest.path(), src.file("wide.jpg")});
    EXPECT_EQ(zero.exitCode, 1);
    EXPECT_NE(zero.err.find("Image size too small to process"), std::string::npos);
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

// On a terminal the tool shows files done, total and percentage, and after a failure it still
// shows how many were finished before it.
TEST(CommandLine, ProgressOnATerminal)
{
    // script is used to give the tool a pseudo-terminal.
    if (!test::haveProgram("script"))
        GTEST_SKIP() << "script (util-linux) not installed";
    test::TempDir src, dest;
    test::writeFile(src.file("a.jpg"), test::photoJpeg(20, 20));
    test::writeFile(src.file("b.jpg"), test::photoJpeg(20, 20));
    test::writeFile(src.file("d.jpg"), Bytes{'B', 'M'});
    // Passed to script -c as a single shell command line.
    const std::string tool = test::binDir() + "/quorvant-resize --percent 50 --dest " +
                             dest.path() + " " + src.file("a.jpg") + " " + src.file("b.jpg");
    // `script` runs the command on a pseudo-terminal and copies what it shows.
    auto shown = test::runCommand({"env", "TERM=xterm", "script", "-qec", tool, "/dev/null"});
    EXPECT_EQ(shown.exitCode, 0);
    // Each redraw starts with a carriage return and ESC[K, which erases the rest of the line, so
    // the counter overwrites itself in place. 0/2 is drawn before any photo has finished.
    EXPECT_NE(shown.out.find("\r\033[KResizing 2/2  100%"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Resizing 0/2  0%"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("Resizing 1/2  50%"), std::string::npos);
    EXPECT_NE(shown.out.find("Resizing 2/2  100%"), std::string::npos);
    EXPECT_NE(shown.out.find("Image(s) Resized!"), std::string::npos);

    // A third source that is not a JPEG. The last progress line must be the count from before the
    // failure: 2 of 3 is 66.7 %, shown as 66 %. The 17 characters are exactly "Resizing 2/3  66%".
    shown = test::runCommand({"script", "-qec", tool + " " + src.file("d.jpg"), "/dev/null"});
    EXPECT_EQ(shown.exitCode, 1);
    const auto last = shown.out.rfind("Resizing");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(shown.out.substr(last, 17), "Resizing 2/3  66%");
    EXPECT_NE(shown.out.find("JPEG error #53"), std::string::npos);

    // With --quiet the terminal shows nothing: no progress and no summary.
    const auto quiet = test::runCommand({"script", "-qec", tool + " --quiet", "/dev/null"});
    EXPECT_EQ(quiet.out, "");

    // A dumb terminal knows no ESC[K: the line is redrawn from its start alone.
    const auto dumb = test::runCommand({"env", "TERM=dumb", "script", "-qec", tool, "/dev/null"});
    EXPECT_EQ(dumb.exitCode, 0);
    // Under TERM=dumb no escape byte appears at all; each redraw is only a carriage return.
    EXPECT_EQ(dumb.out.find('\033'), std::string::npos) << dumb.out;
    EXPECT_NE(dumb.out.find("\rResizing 2/2  100%"), std::string::npos) << dumb.out;
}

} // namespace
} // namespace quorvant
