// SPDX-License-Identifier: GPL-3.0-or-later
// How outputs are named and written beyond their pixels: name patterns, what happens to files
// already there, kept dates, and a limit on the bytes.

#include "resize/batch.h"
#include "resize/output_names.h"
#include "resize/resize_image.h"

#include "format_fixtures.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>

namespace quorvant {
namespace {

using test::Bytes;

TEST(NamePattern, TokensMakeTheName)
{
    const NameFields fields{
        .name = "IMG_0001", .extension = "JPG", .width = 640, .height = 480, .position = 7};
    const struct
    {
        const char *pattern, *name;
    } cases[] = {
        {"{name}.{ext}", "IMG_0001.JPG"},
        {"{name}-{width}x{height}.jpg", "IMG_0001-640x480.jpg"},
        {"holiday {n}.{ext}", "holiday 7.JPG"},
        {"{n}{n}", "77"},
        {"plain.jpg", "plain.jpg"},
        {"{width", "{width"}, // never valid (refused below); shown as written, not as a token
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(nameFromPattern(c.pattern, fields), c.name);
    }
}

// A token's value is text in a name: it can never lead out of the destination folder.
TEST(NamePattern, ValuesNeverMakeAPath)
{
    const struct
    {
        NameFields fields;
        const char *pattern, *name;
    } cases[] = {
        {{.name = "../../etc/passwd", .extension = "jpg"}, "{name}.{ext}", ".._.._etc_passwd.jpg"},
        {{.name = "a", .extension = "/x"}, "{name}.{ext}", "a._x"},
        {{.name = ".", .extension = "jpg"}, "{name}", "_."},
        {{.name = "..", .extension = ""}, "{name}", "_.."},
        {{.name = "", .extension = ""}, "{name}{ext}", "_"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nameFromPattern(c.pattern, c.fields), c.name);
    }
    EXPECT_EQ(nameFieldsOf("/p/..jpg").name, ".");
    EXPECT_EQ(nameFieldsOf("/p/.hidden").name, ".hidden");
    EXPECT_EQ(nameFieldsOf("/p/.hidden").extension, "");
    EXPECT_EQ(nameFieldsOf("/p/a.b.JPEG").name, "a.b");
    EXPECT_EQ(nameFieldsOf("/p/a.b.JPEG").extension, "JPEG");
}

TEST(NamePattern, PatternsThatCannotNameAFileAreRefused)
{
    const struct
    {
        const char *pattern, *problem;
    } cases[] = {
        {"", "must not be empty"},
        {"sub/{name}.jpg", "names a file, not a folder"},
        {"/{name}", "names a file, not a folder"},
        {"{nam}.jpg", "unknown token"},
        {"{width", "unknown token"},
        {"a}.jpg", "'}' outside a token"},
        {"..", "must make a file name"},
        {"{name}.{ext}", ""},
        {"{name} ({n}).jpg", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        const std::string problem = namePatternProblem(c.pattern);
        if (*c.problem == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    EXPECT_EQ(numberedPath("/o/a.jpg", 2), "/o/a (2).jpg");
    EXPECT_EQ(numberedPath("/o/a", 1), "/o/a (1)");
    EXPECT_EQ(numberedPath("/o/.a", 1), "/o/.a (1)");
    EXPECT_EQ(numberedPath("/o.d/a", 3), "/o.d/a (3)");
}

// A number never makes a name longer than a folder takes (255 bytes): the stem gives way, cut
// where a character begins, and the extension stays.
TEST(NumberedNames, LongNamesMakeRoomForTheNumber)
{
    const std::string a247(247, 'a');
    const std::string e = "\xc3\xa9", euro = "\xe2\x82\xac", face = "\xf0\x9f\x98\x80";
    const struct
    {
        const char *what;
        std::string file;
        int k;
        std::string numbered;
    } cases[] = {
        {"fits as it is", a247 + ".jpg", 1, a247 + " (1).jpg"},
        {"ASCII, cut", std::string(251, 'a') + ".jpg", 1, a247 + " (1).jpg"},
        {"a longer number, a shorter stem", std::string(251, 'a') + ".jpg", 100000,
         std::string(242, 'a') + " (100000).jpg"},
        // The cut falls inside the last character kept whole: it goes as a whole.
        {"2-byte character at the cut", std::string(246, 'a') + e + "b.jpg", 1,
         std::string(246, 'a') + " (1).jpg"},
        {"3-byte character at the cut", std::string(245, 'a') + euro + "b.jpg", 1,
         std::string(245, 'a') + " (1).jpg"},
        {"4-byte character at the cut", std::string(244, 'a') + face + "b.jpg", 1,
         std::string(244, 'a') + " (1).jpg"},
        {"a character ending at the cut stays", std::string(245, 'a') + e + "bbbb.jpg", 1,
         std::string(245, 'a') + e + " (1).jpg"},
        {"all multibyte",
         [&] {
             std::string s;
             for (int i = 0; i < 83; ++i)
                 s += euro;
             return s + ".jpg";
         }(),
         2,
         [&] {
             std::string s;
             for (int i = 0; i < 82; ++i)
                 s += euro;
             return s + " (2).jpg";
         }()},
        {"no extension", std::string(255, 'a'), 12, std::string(250, 'a') + " (12)"},
        {"hidden, no extension", "." + std::string(254, 'a'), 1,
         "." + std::string(250, 'a') + " (1)"},
        {"an extension that leaves no room is cut with the rest", "a." + std::string(252, 'x'), 1,
         "a." + std::string(249, 'x') + " (1)"},
        // Latin-1 "©", which UTF-8 reads as bytes that only continue a character: there is
        // no character to keep whole.
        {"not UTF-8", std::string(251, '\xa9') + ".jpg", 1, std::string(247, '\xa9') + " (1).jpg"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string numbered = numberedPath("/o.d/" + c.file, c.k);
        EXPECT_EQ(numbered, "/o.d/" + c.numbered);
        EXPECT_LE(numbered.size() - 5, kLongestFileName);
    }
}

RunRequest requestFor(std::vector<std::string> sources, const std::string &folder,
                      ResizeSettings settings, TargetRule target = TargetRule::percent(50, 50))
{
    return {std::move(sources), destinationFolderPath(folder), std::move(target),
            std::move(settings)};
}

// {width} and {height} are each photo's own output size, read from its header before the run.
TEST(NamedOutputs, PatternNamesEveryPhotoOfTheRun)
{
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        test::TempDir src, dest;
        const std::string wide = src.file("wide.jpg"), tall = src.file("tall.JPG");
        test::writeFile(wide, test::photoJpeg(40, 20));
        test::writeFile(tall, test::photoJpeg(20, 40));
        const RunOutcome outcome =
            runResize(requestFor({wide, tall}, dest.path(),
                                 {.names = "{n}-{name}-{width}x{height}.{ext}", .jobs = jobs}));
        EXPECT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
        EXPECT_EQ(dest.entries(),
                  (std::vector<std::string>{"1-wide-20x10.jpg", "2-tall-10x20.JPG"}));
    }
}

// A run over a tree names and numbers each output within its own folder; the outputs of a
// picture of another format are named ".jpg" by {ext} too, since they are JPEGs.
TEST(NamedOutputs, TreeRunsNameAndNumberWithinEachFolder)
{
    test::TempDir src, dest;
    const std::string a = src.file("a.jpg"), b = src.file("b.png"), c = src.file("c.jpg");
    test::writeFile(a, test::photoJpeg(40, 20));
    test::writeFile(b, test::pngFixture(test::PngKind::Rgb8, 20, 40).file);
    test::writeFile(c, test::photoJpeg(20, 20));
    ASSERT_TRUE(std::filesystem::create_directories(dest.file("2024/May")));
    test::writeFile(dest.file("2024/May/a-20.jpg"), Bytes{1});
    RunRequest request =
        requestFor({a, b, c}, dest.path(),
                   {.existing = ExistingOutputs::Number, .names = "{name}-{width}.{ext}"});
    request.subfolders = {"2024/May", "2024/May", "2023"};
    const RunOutcome outcome = runResize(request);
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
    EXPECT_EQ(test::readFile(dest.file("2024/May/a-20.jpg")), Bytes{1});
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("2024/May/a-20 (1).jpg"))).raster.width,
              20);
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("2024/May/b-10.jpg"))).raster.height, 20);
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("2023/c-10.jpg"))).raster.width, 10);

    // A subfolder that would lead out of the destination is refused as without a pattern.
    request.subfolders = {"2024", "../out", "2023"};
    const RunOutcome refused = runResize(request);
    EXPECT_EQ(refused.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(refused.failure.source, b);
}

// Two photos given one name by a pattern: refused before anything is written, whatever is done
// with existing files; a photo whose header cannot be read fails at its turn.
TEST(NamedOutputs, ClashesAreRefusedBeforeAnythingIsWritten)
{
    for (const ExistingOutputs existing :
         {ExistingOutputs::Replace, ExistingOutputs::Number, ExistingOutputs::Keep}) {
        test::TempDir src, dest;
        const std::string a = src.file("a.jpg"), b = src.file("b.jpg");
        test::writeFile(a, test::photoJpeg(20, 20));
        test::writeFile(b, test::photoJpeg(20, 20, 2));
        const RunOutcome outcome = runResize(
            requestFor({a, b}, dest.path(), {.existing = existing, .names = "{width}.jpg"}));
        EXPECT_EQ(outcome.ending, RunOutcome::Ending::Failed);
        EXPECT_EQ(outcome.failure.message, "\"" + a + "\" and \"" + b +
                                               "\" would both be saved as \"" + dest.path() +
                                               "/10.jpg\"");
        EXPECT_TRUE(dest.entries().empty());
    }
    test::TempDir src, dest;
    const std::string a = src.file("a.jpg"), broken = src.file("broken.jpg");
    test::writeFile(a, test::photoJpeg(20, 20));
    test::writeFile(broken, Bytes{0xFF, 0xD8, 0xFF});
    const RunOutcome outcome =
        runResize(requestFor({a, broken}, dest.path(), {.names = "{name}-{width}.jpg"}));
    EXPECT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(outcome.failure.index, 1u);
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"a-10.jpg"});
}

// The three policies for a name that is taken, run into the folder of one of the photos: a
// source is never replaced, whatever is chosen.
TEST(ExistingOutputs, ReplaceSkipOrNumber)
{
    const struct
    {
        ExistingOutputs existing;
        RunOutcome::Ending ending;
        std::size_t written, skipped;
        std::vector<std::string> entries;
    } cases[] = {
        // src/a.jpg would be saved over the photo a.jpg: the whole run is refused.
        {ExistingOutputs::Replace,
         RunOutcome::Ending::Failed,
         0,
         0,
         {"a (1).jpg", "a.jpg", "x.jpg"}},
        {ExistingOutputs::Keep,
         RunOutcome::Ending::Done,
         1,
         2,
         {"Copy a.jpg", "a (1).jpg", "a.jpg", "x.jpg"}},
        {ExistingOutputs::Number,
         RunOutcome::Ending::Done,
         3,
         0,
         {"Copy a.jpg", "a (1).jpg", "a (2).jpg", "a.jpg", "x (1).jpg", "x.jpg"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(static_cast<int>(c.existing));
        test::TempDir dir, src;
        const Bytes a = test::photoJpeg(20, 20, 1), earlier = test::photoJpeg(8, 8, 4);
        test::writeFile(dir.file("a.jpg"), a);
        test::writeFile(src.file("a.jpg"), test::photoJpeg(20, 20, 2));
        test::writeFile(src.file("x.jpg"), test::photoJpeg(20, 20, 3));
        test::writeFile(dir.file("x.jpg"), earlier);
        test::writeFile(dir.file("a (1).jpg"), earlier);
        const RunOutcome outcome =
            runResize(requestFor({dir.file("a.jpg"), src.file("a.jpg"), src.file("x.jpg")},
                                 dir.path(), {.existing = c.existing}));
        EXPECT_EQ(outcome.ending, c.ending) << outcome.failure.message;
        EXPECT_EQ(outcome.written, c.written);
        EXPECT_EQ(outcome.skipped, c.skipped);
        EXPECT_EQ(dir.entries(), c.entries);
        EXPECT_EQ(test::readFile(dir.file("a.jpg")), a);
        EXPECT_EQ(test::readFile(dir.file("x.jpg")), earlier);
        EXPECT_EQ(test::readFile(dir.file("a (1).jpg")), earlier);
        if (c.existing == ExistingOutputs::Number) {
            EXPECT_EQ(test::decodeJpeg(test::readFile(dir.file("a (2).jpg"))).raster.width, 10);
            EXPECT_EQ(test::decodeJpeg(test::readFile(dir.file("x (1).jpg"))).raster.width, 10);
        }
    }
}

// A file that appears at the planned numbered name while the photo is made: the photo takes
// the next free number, and the newcomer stays.
TEST(ExistingOutputs, NumberGoesOnPastAFileThatAppearsMeanwhile)
{
    struct Arrives : BatchObserver
    {
        std::string path, written;
        void fileStarting(std::size_t, const std::string &) override
        {
            test::writeFile(path, Bytes{7});
        }
        void fileWritten(std::size_t, const std::string &output) override { written = output; }
    };
    test::TempDir src, dest;
    test::writeFile(src.file("a.jpg"), test::photoJpeg(20, 20));
    test::writeFile(dest.file("a.jpg"), Bytes{1});
    Arrives arrives;
    arrives.path = dest.file("a (1).jpg");
    const RunOutcome outcome = runResize(
        requestFor({src.file("a.jpg")}, dest.path(), {.existing = ExistingOutputs::Number}),
        &arrives);
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
    EXPECT_EQ(test::readFile(dest.file("a (1).jpg")), Bytes{7});
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("a (2).jpg"))).raster.width, 10);
    // What is printed with -v is where the photo is.
    EXPECT_EQ(arrives.written, dest.file("a (2).jpg"));
}

TEST(KeepDates, OutputsTakeTheSourcesTimes)
{
    test::TempDir src, dest;
    const std::string photo = src.file("p.jpg");
    test::writeFile(photo, test::photoJpeg(20, 20));
    const struct timespec times[2] = {{1'000'000'000, 123'456'789}, {1'200'000'000, 987'654'321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, photo.c_str(), times, 0), 0);
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        const RunOutcome outcome =
            runResize(requestFor({photo}, dest.path(), {.keepDates = keep}));
        ASSERT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
        struct stat in, out;
        ASSERT_EQ(::stat(photo.c_str(), &in), 0);
        ASSERT_EQ(::stat(dest.file("p.jpg").c_str(), &out), 0);
        EXPECT_EQ(out.st_mtim.tv_sec == in.st_mtim.tv_sec &&
                      out.st_mtim.tv_nsec == in.st_mtim.tv_nsec,
                  keep);
        if (keep) {
            EXPECT_EQ(out.st_atim.tv_sec, in.st_atim.tv_sec);
            EXPECT_EQ(out.st_atim.tv_nsec, in.st_atim.tv_nsec);
        }
    }
}

class SizeLimit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        photo_ = src_.file("p.jpg");
        test::writeFile(photo_, test::photoJpeg(240, 180));
    }

    // The output the engine makes without a limit, at that quality.
    Bytes plainAt(int quality)
    {
        const std::string out = scratch_.file("q" + std::to_string(quality) + ".jpg");
        resizePhoto(photo_, out, TargetRule::percent(100, 100), {.quality = quality});
        return test::readFile(out);
    }

    RunOutcome runWith(ResizeSettings settings)
    {
        return runResize(
            requestFor({photo_}, dest_.path(), settings, TargetRule::percent(100, 100)));
    }

    test::TempDir src_, dest_, scratch_;
    std::string photo_;
};

// The output is the one made without a limit at the highest quality that fits: the next quality
// up would not fit. A limit the asked quality meets changes nothing.
TEST_F(SizeLimit, HighestQualityThatFits)
{
    const std::size_t at90 = plainAt(90).size(), at30 = plainAt(30).size();
    for (const std::uint64_t limit : {std::uint64_t{at90} * 4, std::uint64_t{at90},
                                      std::uint64_t{at90} - 1, std::uint64_t{at30} + 1}) {
        SCOPED_TRACE(limit);
        const RunOutcome outcome = runWith({.maxBytes = limit});
        ASSERT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
        EXPECT_TRUE(outcome.warnings.empty());
        const Bytes out = test::readFile(dest_.file("p.jpg"));
        EXPECT_LE(out.size(), limit);
        int quality = 90;
        while (plainAt(quality) != out && quality > 1)
            --quality;
        ASSERT_EQ(plainAt(quality), out) << "no quality gives these bytes";
        if (quality < 90) {
            EXPECT_GT(plainAt(quality + 1).size(), limit);
        }
    }
}

// Below what quality 1 makes: written at quality 1 with a warning, or failed when strict.
TEST_F(SizeLimit, TooSmallForQualityOne)
{
    const std::uint64_t limit = plainAt(1).size() - 1;
    RunOutcome outcome = runWith({.maxBytes = limit});
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
    ASSERT_EQ(outcome.warnings.size(), 1u);
    EXPECT_EQ(outcome.warnings[0].message, "does not fit in " + std::to_string(limit) +
                                               " bytes even at quality 1; written at quality 1");
    EXPECT_EQ(test::readFile(dest_.file("p.jpg")), plainAt(1));

    std::filesystem::remove(dest_.file("p.jpg"));
    outcome = runWith({.strict = true, .maxBytes = limit});
    EXPECT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(outcome.failure.message,
              "does not fit in " + std::to_string(limit) + " bytes even at quality 1");
    EXPECT_TRUE(dest_.entries().empty());
}

// Every shape of photo and every filter takes the same path through the raster: within a limit
// it meets, the output is the one made without a limit.
TEST(SizeLimitShapes, EveryKindOfPhotoMatchesItsPlainOutput)
{
    test::TempDir src, dest, plain;
    const std::string progressive = src.file("prog.jpg");
    test::writeFile(progressive, test::encodeJpeg(test::patternRaster(90, 60, 3),
                                                  {.quality = 95, .progressive = true}));
    const std::string turned = src.file("turned.jpg");
    test::writeFile(turned, test::encodeJpeg(test::patternRaster(90, 60, 3),
                                             {.quality = 95, .segments = {test::exifSegment(6)}}));
    const std::string png = src.file("p.png");
    test::writeFile(png, test::pngFixture(test::PngKind::Alpha, 90, 60).file);
    const struct
    {
        std::string photo, output;
        ScalingFilter filter;
    } cases[] = {
        {progressive, "prog.jpg", ScalingFilter::Nearest},
        {turned, "turned.jpg", ScalingFilter::Nearest},
        {turned, "turned.jpg", ScalingFilter::Lanczos},
        {png, "p.jpg", ScalingFilter::Nearest},
        {png, "p.jpg", ScalingFilter::Lanczos},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.photo + " " + std::to_string(static_cast<int>(c.filter)));
        resizePhoto(c.photo, plain.file(c.output), TargetRule::exact(50, 40),
                    {.quality = 90, .filter = c.filter});
        const RunOutcome outcome =
            runResize(requestFor({c.photo}, dest.path(), {.filter = c.filter, .maxBytes = 1 << 20},
                                 TargetRule::exact(50, 40)));
        ASSERT_EQ(outcome.ending, RunOutcome::Ending::Done) << outcome.failure.message;
        EXPECT_EQ(test::readFile(dest.file(c.output)), test::readFile(plain.file(c.output)));
    }
}

} // namespace
} // namespace quorvant
