// SPDX-License-Identifier: GPL-3.0-or-later
#include "resize/batch.h"
#include "resize/memory_budget.h"
#include "resize/output_file.h"

#include "no_unnamed_temporaries.h"
#include "run_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <stop_token>
#include <thread>
#include <tuple>

#include <sys/wait.h>
#include <unistd.h>

namespace quorvant {
namespace {

using test::Bytes;

// Each output is the destination folder string followed by the source's file name. A "Copy "
// prefix is added when that plain output would be the source itself. For example,
// "/photos/beach.jpg" into "/photos/" gives "/photos/Copy beach.jpg", but into "/small/" it keeps
// its name. The prefix stacks on a name that already has it, and the folder is always kept exactly
// as spelled.
TEST(OutputNaming, FileNameGoesIntoTheFolder)
{
    // One naming case: the source path, the destination folder already ending in "/", and the path
    // outputPathFor must return.
    struct Case
    {
        const char *source, *folder, *output;
    };
    const Case cases[] = {
        {"/photos/beach.jpg", "/small/", "/small/beach.jpg"},
        {"/photos/beach.jpg", "/photos/", "/photos/Copy beach.jpg"},
        {"/photos/beach.jpg", "/", "/beach.jpg"},
        {"/beach.jpg", "/", "/Copy beach.jpg"},
        {"beach.jpg", "/small/", "/small/beach.jpg"},
        // "\" and ":" are ordinary characters of a file name here.
        {"/photos/C:\\beach.jpg", "/small/", "/small/C:\\beach.jpg"},
        {"/photos/Copy beach.jpg", "/photos/", "/photos/Copy Copy beach.jpg"},
        // Same folder spelled differently but nothing exists: only the exact string counts.
        {"/no/such/beach.jpg", "/no/such/./", "/no/such/./beach.jpg"},
    };
    // The trace names the source, so a failing expectation shows which case it came from.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(outputPathFor(c.source, c.folder), c.output);
    }
    // A slash is appended only when it is missing, so "/small" and "/small/" give the same folder
    // and the root stays "/".
    EXPECT_EQ(destinationFolderPath("/small"), "/small/");
    EXPECT_EQ(destinationFolderPath("/small/"), "/small/");
    EXPECT_EQ(destinationFolderPath("/"), "/");
    // fileNameOf keeps what follows the last slash: a bare name comes back whole, and a path
    // ending in a slash gives an empty name.
    EXPECT_EQ(fileNameOf("/a/b.jpg"), "b.jpg");
    EXPECT_EQ(fileNameOf("b.jpg"), "b.jpg");
    EXPECT_EQ(fileNameOf("/a/"), "");
}

// A source reached another way than by the folder's spelling is still the source.
TEST(OutputNaming, SameFileReachedAnotherWayGetsCopyName)
{
    // Unlike the cases above, these files exist, so outputPathFor has to recognise the source
    // through a "./" spelling, a directory link or a second hard link, not by comparing strings.
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("sub"));
    fs::create_directory(dir.file("other"));
    const std::string source = dir.file("sub/x.jpg");
    test::writeFile(source, Bytes{1});
    // "alias" is a directory symlink, so alias/x.jpg and sub/x.jpg open the same file.
    fs::create_directory_symlink(dir.file("sub"), dir.file("alias"));
    // other/x.jpg is a second name for the source's own file, not a copy of it.
    fs::create_hard_link(source, dir.file("other/x.jpg"));

    // Only the name changes; the folder keeps its "./" in the returned path.
    EXPECT_EQ(outputPathFor(source, dir.path() + "/sub/./"), dir.path() + "/sub/./Copy x.jpg");
    EXPECT_EQ(outputPathFor(source, dir.path() + "/alias/"), dir.path() + "/alias/Copy x.jpg");
    // The folder is a different directory, but the plain output other/x.jpg is the source itself,
    // so writing there would overwrite it.
    EXPECT_EQ(outputPathFor(source, dir.path() + "/other/"), dir.path() + "/other/Copy x.jpg");
    // Here the source is reached through the link and the folder is the real one, and the output
    // still takes the "Copy " name.
    EXPECT_EQ(outputPathFor(dir.file("alias/x.jpg"), dir.path() + "/sub/"),
              dir.path() + "/sub/Copy x.jpg");
}

// gaugePercent takes a progress value, a lower bound and a maximum, and gives a whole percent with
// the fraction dropped, not rounded. For example, 2 of 3 gives 66 and 6 of 7 (85.7) gives 85. An
// empty range gives 0.
TEST(GaugePercent, WholePercentWithFractionCutOff)
{
    struct Case
    {
        long long progress, maximum;
        int percent;
    };
    // Cases are progress, maximum and the expected percent, all with a lower bound of 0. The pair
    // {0, 0} checks that an empty range gives 0.
    const Case cases[] = {{0, 4, 0},  {1, 4, 25}, {2, 4, 50},  {3, 4, 75},   {4, 4, 100},
                          {1, 3, 33}, {2, 3, 66}, {3, 3, 100}, {2, 5, 40},   {0, 0, 0},
                          {1, 7, 14}, {6, 7, 85}, {0, 100, 0}, {99, 100, 99}};
    for (const Case &c : cases)
        EXPECT_EQ(gaugePercent(c.progress, 0, c.maximum), c.percent)
            << c.progress << "/" << c.maximum;
    // A range whose lower bound equals its maximum gives 0, even with progress at that value.
    EXPECT_EQ(gaugePercent(5, 5, 5), 0);
}

// Records what a run reports, in order.
class Recorder : public BatchObserver
{
public:
    // Logs "start <index> <source>", so a test can compare the exact order of starts against the
    // source list.
    void fileStarting(std::size_t index, const std::string &source) override
    {
        events.push_back("start " + std::to_string(index) + " " + source);
    }
    // Logs the commit of a file and counts it; StopAfter reads this count to decide when to
    // request a stop.
    void fileFinished(std::size_t index) override
    {
        events.push_back("done " + std::to_string(index));
        ++finished;
    }
    // A skip takes the place of "done" in the log and carries the output path that was left alone;
    // it does not add to the finished count.
    void fileSkipped(std::size_t index, const std::string &output) override
    {
        events.push_back("skip " + std::to_string(index) + " " + output);
    }
    // Output paths are kept apart from the events, so tests can compare event sequences without
    // them.
    void fileWritten(std::size_t, const std::string &output) override
    {
        written.push_back(output);
    }
    // The order in which the run called the observer, one string per call.
    std::vector<std::string> events;
    std::vector<std::string> written; // output paths, as told
    // Number of fileFinished calls so far.
    int finished = 0;
};

// Every run both with unnamed temporaries and with the hidden named ones that file systems
// without them get: neither may leave anything behind.
class BatchTest : public ::testing::TestWithParam<std::tuple<int, bool>> // jobs, named temporaries
{
protected:
    // Each parameterised test runs once with each job count given at instantiation.
    int jobs() const { return std::get<0>(GetParam()); }

private:
    // This member is built before the test body and lives through it. When the parameter is true,
    // unnamed temporaries are refused and the run must fall back to hidden named ones.
    test::RefuseUnnamedTemporaries refusing_{std::get<1>(GetParam())};
};

// Even with several jobs, the observer must see a start and done pair for each file in source
// order, with no interleaving.
TEST_P(BatchTest, ResizesEveryFileInOrder)
{
    test::TempDir src, dest;
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        // Each photo has a different width and pattern, so no two outputs are alike.
        test::writeFile(sources.back(), test::photoJpeg(30 + i, 20, i));
    }
    Recorder recorder;
    runResize(
        {sources, destinationFolderPath(dest.path()), TargetRule::exact(12, 9), {.jobs = jobs()}},
        &recorder);

    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
        expected.push_back("start " + std::to_string(i) + " " + sources[i]);
        expected.push_back("done " + std::to_string(i));
    }
    EXPECT_EQ(recorder.events, expected);
    // The listing holds only the four outputs, so no temporary is left beside them.
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"}));
    // The exact rule sets the width to 12 whatever the source width (33 for p3).
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("p3.jpg"))).raster.width, 12);
}

// The third of five sources is not a JPEG, and the run must stop there with the two outputs before
// it already in place.
TEST_P(BatchTest, StopsAtTheFirstFailureKeepingEarlierOutputs)
{
    test::TempDir src, dest;
    std::vector<std::string> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        // Index 2 gets four bytes that begin with 'B','M' instead of a JPEG header; the expected
        // message and detail below are what the codec reports for it.
        test::writeFile(sources.back(),
                        i == 2 ? Bytes{'B', 'M', 0, 0} : test::photoJpeg(20, 20, i));
    }
    // Under the default handling of existing outputs p3.jpg would be replaced, so its surviving
    // bytes show that the run never reached index 3.
    test::writeFile(dest.file("p3.jpg"), Bytes{9}); // a later output's name, already taken
    Recorder recorder;
    const RunOutcome outcome = runResize(
        {sources, destinationFolderPath(dest.path()), TargetRule::exact(8, 8), {.jobs = jobs()}},
        &recorder);
    // ASSERT stops the test here, so the failure fields below are read only on a failed run.
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(outcome.failure.index, 2u);
    EXPECT_EQ(outcome.failure.source, sources[2]);
    EXPECT_EQ(outcome.failure.message, "JPEG error #53");
    EXPECT_EQ(outcome.failure.detail, "Not a JPEG file: starts with 0x42 0x4d");
    EXPECT_EQ(outcome.failures.size(), 1u);
    // Only p0 and p1 were committed; with more jobs, later photos may have been decoded, but they
    // are not counted or written.
    EXPECT_EQ(outcome.written, 2u);
    EXPECT_EQ(recorder.written,
              (std::vector<std::string>{dest.file("p0.jpg"), dest.file("p1.jpg")}));
    EXPECT_EQ(recorder.finished, 2);
    // Two committed out of five gives the 40 percent a progress gauge would show at the failure.
    EXPECT_EQ(gaugePercent(recorder.finished, 0, 5), 40);
    // The failing file started but got neither "done" nor "skip", and no later file was reported.
    EXPECT_EQ(recorder.events.back(), "start 2 " + sources[2]);
    // Nothing after the failure, no temporary left behind, the later name untouched.
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"p0.jpg", "p1.jpg", "p3.jpg"}));
    EXPECT_EQ(test::readFile(dest.file("p3.jpg")), Bytes{9});
}

// Going on past failures: every other photo is written exactly as a run without the bad ones
// writes it, and each failure is in the outcome with the codec's words.
TEST_P(BatchTest, KeepGoingWritesEveryPhotoItCanAndReportsEachFailure)
{
    // The clean folder receives a second run of only the sound photos, used as the reference
    // output.
    test::TempDir src, dest, clean;
    std::vector<std::string> sources, sound;
    for (int i = 0; i < 6; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        // p1 holds text, not a JPEG. p3 is never created, so opening it fails. The rest are valid
        // photos of different widths.
        if (i == 1)
            test::writeFile(sources.back(), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'});
        else if (i != 3) // p3 is missing
            test::writeFile(sources.back(), test::photoJpeg(20 + i, 20, i));
        if (i != 1 && i != 3)
            sound.push_back(sources.back());
    }
    // keepGoing lets the run go past a failed file instead of ending at it.
    ResizeSettings settings{.keepGoing = true, .jobs = jobs()};
    Recorder recorder;
    const RunOutcome outcome =
        runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(8, 8), settings},
                  &recorder);
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    // outcome.failure is the first failure in source order, while failures lists every one of
    // them.
    EXPECT_EQ(outcome.failure.index, 1u);
    ASSERT_EQ(outcome.failures.size(), 2u);
    EXPECT_EQ(outcome.failures[0].source, sources[1]);
    EXPECT_EQ(outcome.failures[0].detail, "Not a JPEG file: starts with 0x6e 0x6f");
    EXPECT_EQ(outcome.failures[1].index, 3u);
    // An open failure carries the path and the system's error text in its message and leaves the
    // detail empty, unlike a decode failure.
    EXPECT_EQ(outcome.failures[1].message,
              "Cannot open file \"" + sources[3] + "\". No such file or directory");
    EXPECT_EQ(outcome.failures[1].detail, "");
    // Four written out of six: the two failures write nothing, and the outcome still ends as
    // Failed.
    EXPECT_EQ(outcome.written, 4u);
    EXPECT_EQ(recorder.finished, 4);
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"p0.jpg", "p2.jpg", "p4.jpg", "p5.jpg"}));
    EXPECT_EQ(recorder.written.back(), dest.file("p5.jpg"));

    // Default settings and no observer. The bytes of every output are then compared with the run
    // that had failures, so a failure may not change how another photo is resized.
    runResize({sound, destinationFolderPath(clean.path()), TargetRule::exact(8, 8), {}});
    for (const char *name : {"p0.jpg", "p2.jpg", "p4.jpg", "p5.jpg"})
        EXPECT_EQ(test::readFile(dest.file(name)), test::readFile(clean.file(name))) << name;
}

// Requests a stop once a given number of files is written.
class StopAfter : public Recorder
{
public:
    // Keeps a reference to the stop source, which must outlive this object. Passing -1 never
    // matches the count, so no stop is requested from here.
    StopAfter(std::stop_source &source, int files) : source_(source), files_(files) {}
    // The stop is requested from inside the observer call, after the Nth commit, while the run is
    // still going.
    void fileFinished(std::size_t index) override
    {
        Recorder::fileFinished(index);
        if (finished == files_)
            source_.request_stop();
    }

private:
    std::stop_source &source_;
    int files_;
};

TEST_P(BatchTest, StopEndsTheRunKeepingWhatWasCommitted)
{
    // The stop point and how many outputs must remain committed when the run ends.
    struct Case
    {
        int stopAfter; // -1: before the run starts
        std::size_t committed;
    };
    // -1 stops before any file starts. 4 stops with one file of five left, which another job may
    // already be working on.
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{2, 2}, Case{4, 4}}) {
        SCOPED_TRACE(c.stopAfter);
        test::TempDir src, dest;
        std::vector<std::string> sources;
        std::vector<std::string> expected;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            sources.push_back(src.file(name));
            test::writeFile(sources.back(), test::photoJpeg(40, 30, i));
            // The names of the first "committed" photos, in the sorted order the folder listing
            // uses.
            if (i < int(c.committed))
                expected.push_back(name);
        }
        std::stop_source stop;
        if (c.stopAfter < 0)
            stop.request_stop();
        StopAfter recorder(stop, c.stopAfter);
        const RunOutcome outcome = runResize({sources,
                                              destinationFolderPath(dest.path()),
                                              TargetRule::exact(9, 7),
                                              {.jobs = jobs()}},
                                             &recorder, stop.get_token());
        // The outcome is Stopped even when the stop comes right after a commit, and never Failed.
        EXPECT_EQ(outcome.ending, RunOutcome::Ending::Stopped);
        // finished() on the outcome must agree with the count of fileFinished calls.
        EXPECT_EQ(outcome.finished(), c.committed);
        EXPECT_EQ(recorder.finished, int(c.committed));
        // Only complete outputs, no temporary.
        EXPECT_EQ(dest.entries(), expected);
        for (const std::string &name : expected)
            EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file(name))).raster.width, 9);
    }
}

// The stop comes after the second of two files, so both outputs must be in place.
TEST_P(BatchTest, StopAfterTheLastFileIsNoStop)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::photoJpeg(20, 20));
    std::stop_source stop;
    StopAfter recorder(stop, 2);
    runResize(
        {sources, destinationFolderPath(dest.path()), TargetRule::exact(5, 5), {.jobs = jobs()}},
        &recorder, stop.get_token());
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

// Outputs into the sources' own folder take "Copy " names and leave each source's bytes unchanged.
TEST_P(BatchTest, SourcesOwnFolderGetsCopyNamesAndSourcesStay)
{
    test::TempDir dir;
    std::vector<std::string> sources = {dir.file("a.jpg"), dir.file("b.jpg")};
    const Bytes a = test::photoJpeg(20, 10, 1), b = test::photoJpeg(10, 20, 2);
    test::writeFile(sources[0], a);
    test::writeFile(sources[1], b);
    runResize(
        {sources, destinationFolderPath(dir.path()), TargetRule::exact(5, 5), {.jobs = jobs()}});
    // The listing is sorted by byte value, so the capital "C" names come before the lower-case
    // ones.
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"Copy a.jpg", "Copy b.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(test::readFile(sources[0]), a);
    EXPECT_EQ(test::readFile(sources[1]), b);
}

// With no sources there is no observer call and no file at all, not even a temporary.
TEST_P(BatchTest, EmptyListDoesNothing)
{
    test::TempDir dest;
    Recorder recorder;
    runResize({{}, destinationFolderPath(dest.path()), TargetRule::exact(5, 5), {.jobs = jobs()}},
              &recorder);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(dest.entries().empty());
}

// Outcomes of a run: the bytes of every file in the folders.
std::map<std::string, Bytes> contents(const std::vector<const test::TempDir *> &dirs)
{
    // Keys are "<folder index>/<name>", so the same name in two folders stays apart. Index 1 means
    // the second folder given.
    std::map<std::string, Bytes> all;
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        for (const std::string &name : dirs[d]->entries())
            all[std::to_string(d) + "/" + name] = test::readFile(dirs[d]->file(name));
    }
    return all;
}

// Photos of several sizes from two folders into one of them: some outputs take "Copy " names,
// and one replaces a file that is no photo of the run.
TEST_P(BatchTest, OutcomeEqualsTheOneByOneRun)
{
    // Each call builds fresh folders, so two runs with different job counts can be compared.
    auto runWith = [](int jobs) {
        test::TempDir a, b;
        std::vector<std::string> sources;
        for (int i = 0; i < 8; ++i) {
            // Photos 0, 3 and 6 live in b, the destination, so their outputs take "Copy " names.
            // The others come from a and keep plain names in b.
            test::TempDir &from = i % 3 == 0 ? b : a;
            sources.push_back(from.file("p" + std::to_string(i) + ".jpg"));
            // Each photo gets its own size and pattern (width 30 + 7i, height 25 + i), so a mix-up
            // between photos would change the bytes.
            test::writeFile(sources.back(), test::photoJpeg(30 + 7 * i, 25 + i, 10 + i));
        }
        // b/p1.jpg is not a source of the run, so the output of a/p1.jpg is allowed to replace it.
        test::writeFile(b.file("p1.jpg"), Bytes{5, 5});
        runResize(
            {sources, destinationFolderPath(b.path()), TargetRule::exact(21, 13), {.jobs = jobs}});
        return contents({&a, &b});
    };
    const auto oneByOne = runWith(1);
    // A multi-job run must produce the same file names and bytes as the one-job run.
    EXPECT_EQ(runWith(jobs()), oneByOne);
    EXPECT_TRUE(oneByOne.count("1/Copy p0.jpg"));
    // The placeholder in b/p1.jpg was replaced by a resized photo.
    EXPECT_NE(oneByOne.at("1/p1.jpg"), (Bytes{5, 5}));
}

// Runs whose outputs would destroy one of their own photos, or one another: refused before
// anything is written, with both files named.
TEST_P(BatchTest, OutputsThatWouldReplaceASourceOrEachOtherAreRefused)
{
    namespace fs = std::filesystem;
    // All the clash cases share one tree, checked before and after each case to show that no run
    // changed it.
    test::TempDir dir;
    const std::string d = dir.path();
    fs::create_directory(d + "/x");
    fs::create_directory(d + "/y");
    fs::create_directory(d + "/out");
    for (const char *name : {"a.jpg", "Copy a.jpg", "x/a.jpg", "y/a.jpg", "x/b.jpg"})
        test::writeFile(d + "/" + name, test::photoJpeg(20, 20));
    // out/b.jpg is the very file x/a.jpg under another name.
    fs::create_hard_link(d + "/x/a.jpg", d + "/out/b.jpg");
    // y/link.jpg leads to out/c.jpg, not there yet: the first output would create what the
    // second source reads.
    fs::create_symlink(d + "/out/c.jpg", d + "/y/link.jpg");
    // x/c.jpg is the source whose output out/c.jpg is where y/link.jpg points.
    test::writeFile(d + "/x/c.jpg", test::photoJpeg(20, 20));

    // Sources and folder are relative to the temporary folder, with "" meaning the folder itself.
    // In the message, "$" stands for the folder's path.
    struct Case
    {
        std::vector<std::string> sources; // in the folder
        std::string folder;
        std::size_t clashing; // the file whose output clashes
        std::string message;
    };
    // Case traces: a.jpg into its own folder becomes "Copy a.jpg", which is the other source, in
    // both orders. Two a.jpg from different folders, or the same source twice, land on one output,
    // and the later source is named. x/b.jpg lands on out/b.jpg, the hard link to source x/a.jpg.
    // x/c.jpg creates out/c.jpg, which the link source then reads.
    const Case cases[] = {
        {{"a.jpg", "Copy a.jpg"},
         "",
         0,
         "\"$/a.jpg\" would be saved as \"$/Copy a.jpg\", replacing the photo \"$/Copy a.jpg\" "
         "of the same run"},
        {{"Copy a.jpg", "a.jpg"},
         "",
         1,
         "\"$/a.jpg\" would be saved as \"$/Copy a.jpg\", replacing the photo \"$/Copy a.jpg\" "
         "of the same run"},
        {{"x/a.jpg", "y/a.jpg"},
         "/out",
         1,
         "\"$/x/a.jpg\" and \"$/y/a.jpg\" would both be saved as \"$/out/a.jpg\""},
        {{"x/a.jpg", "x/a.jpg"},
         "/out",
         1,
         "\"$/x/a.jpg\" and \"$/x/a.jpg\" would both be saved as \"$/out/a.jpg\""},
        {{"x/b.jpg", "x/a.jpg"},
         "/out",
         0,
         "\"$/x/b.jpg\" would be saved as \"$/out/b.jpg\", replacing the photo \"$/x/a.jpg\" "
         "of the same run"},
        {{"x/c.jpg", "y/link.jpg"},
         "/out",
         0,
         "\"$/x/c.jpg\" would be saved as \"$/out/c.jpg\", replacing the photo "
         "\"$/y/link.jpg\" of the same run"},
    };
    // Puts the folder's path in place of every "$" of a message.
    auto expand = [&d](std::string text) {
        for (auto at = text.find('$'); at != std::string::npos; at = text.find('$', at + 1))
            text.replace(at, 1, d);
        return text;
    };
    // Links are skipped so the dangling y/link.jpg is not read. Regular files are kept by path, so
    // a hard link and its target appear as two entries.
    auto everything = [&d] {
        std::map<std::string, Bytes> all;
        for (const auto &entry : fs::recursive_directory_iterator(d)) {
            if (!entry.is_symlink() && entry.is_regular_file())
                all[entry.path()] = test::readFile(entry.path());
        }
        return all;
    };
    // Any hidden temporary left behind would show up in this snapshot as an extra regular file.
    const auto before = everything();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sources[0] + " " + c.sources[1]);
        std::vector<std::string> sources;
        for (const std::string &s : c.sources)
            sources.push_back(d + "/" + s);
        Recorder recorder;
        const RunOutcome outcome = runResize({sources,
                                              destinationFolderPath(d + c.folder),
                                              TargetRule::exact(5, 5),
                                              {.jobs = jobs()}},
                                             &recorder);
        EXPECT_EQ(outcome.ending, RunOutcome::Ending::Failed) << "not refused";
        // A refusal reports index 0 even when the clashing source is at index 1; the source field
        // names the clashing file.
        EXPECT_EQ(outcome.failure.index, 0u) << "nothing written";
        EXPECT_EQ(outcome.failure.source, sources[c.clashing]);
        EXPECT_EQ(outcome.failure.message, expand(c.message));
        // No start call means the refusal came before any photo was processed.
        EXPECT_TRUE(recorder.events.empty());
        EXPECT_EQ(everything(), before);
    }
}

// Default settings with existing outputs kept; callers set the job count through test::withJobs.
ResizeSettings noClobber()
{
    ResizeSettings options;
    options.existing = ExistingOutputs::Keep;
    return options;
}

// Whatever is at an output path stays as it is, a symbolic link included (not even what it leads
// to is written); the rest of the run goes on.
TEST_P(BatchTest, NoClobberSkipsTakenOutputsAndWritesTheRest)
{
    namespace fs = std::filesystem;
    // Three outputs are already taken in three different ways, and the two free ones must still be
    // written.
    test::TempDir src, dest;
    std::vector<std::string> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        test::writeFile(sources.back(), test::photoJpeg(20, 20, i));
    }
    // p1 is an ordinary file, p2 a dangling symlink to elsewhere.jpg, and p3 a directory: each one
    // is a taken output.
    test::writeFile(dest.file("p1.jpg"), Bytes{9});
    fs::create_symlink(dest.file("elsewhere.jpg"), dest.file("p2.jpg"));
    fs::create_directory(dest.file("p3.jpg"));
    Recorder recorder;
    const RunOutcome result =
        runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(5, 5),
                   test::withJobs(noClobber(), jobs())},
                  &recorder, {});
    EXPECT_EQ(result.written, 2u);
    EXPECT_EQ(result.skipped, 3u);
    std::vector<std::string> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back("start " + std::to_string(i) + " " + sources[i]);
        const std::string output = dest.path() + "/p" + std::to_string(i) + ".jpg";
        // Each taken output gets a skip event with its path in place of "done", and the run goes
        // on in order.
        expected.push_back(i == 0 || i == 4 ? "done " + std::to_string(i)
                                            : "skip " + std::to_string(i) + " " + output);
    }
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(dest.entries(),
              (std::vector<std::string>{"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg"}));
    EXPECT_EQ(test::readFile(dest.file("p1.jpg")), Bytes{9});
    // The link itself is still there and was not replaced by a file.
    EXPECT_TRUE(fs::is_symlink(dest.file("p2.jpg")));
    // Nothing was created through the dangling link.
    EXPECT_FALSE(test::fileExists(dest.file("elsewhere.jpg")));
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("p4.jpg"))).raster.width, 5);
}

// Puts a file at an output path once its photo is the current one: after the run checked the
// folder, before the output is put in place.
class ArrivesMeanwhile : public Recorder
{
public:
    // index selects the file whose start triggers the write; path is where the file appears.
    ArrivesMeanwhile(std::size_t index, std::string path) : index_(index), path_(std::move(path))
    {
    }
    // The base still logs the start; the file then appears while that photo is the current one.
    void fileStarting(std::size_t index, const std::string &source) override
    {
        Recorder::fileStarting(index, source);
        if (index == index_)
            test::writeFile(path_, Bytes{7});
    }

private:
    // The source index at whose start the file appears.
    std::size_t index_;
    // The output path to write at that moment.
    std::string path_;
};

// The output b.jpg is free when the run begins and is taken while its photo is being processed.
TEST_P(BatchTest, NoClobberNeverReplacesAFileThatArrivesDuringTheRun)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg"),
                                              src.file("c.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::photoJpeg(20, 20));
    // b.jpg appears as file 1 starts, holding the single byte 7.
    ArrivesMeanwhile recorder(1, dest.file("b.jpg"));
    const RunOutcome result =
        runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(5, 5),
                   test::withJobs(noClobber(), jobs())},
                  &recorder, {});
    EXPECT_EQ(result.written, 2u);
    EXPECT_EQ(result.skipped, 1u);
    // The fourth event is the outcome for index 1, after "start 0", "done 0" and "start 1": it
    // must be a skip, not "done 1".
    EXPECT_EQ(recorder.events[3], "skip 1 " + dest.path() + "/b.jpg");
    // The file that arrived keeps its byte; the resized photo was not put over it.
    EXPECT_EQ(test::readFile(dest.file("b.jpg")), Bytes{7});
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// An output that would replace a photo of the run is refused; when nothing is replaced, there is
// nothing to refuse.
TEST_P(BatchTest, NoClobberRunIntoItsOwnFolderGoesOn)
{
    // a.jpg's output "Copy a.jpg" is the other source. In keep mode this counts as a taken output
    // and is skipped, not refused, while "Copy a.jpg" is resized to "Copy Copy a.jpg".
    test::TempDir dir;
    const std::vector<std::string> sources = {dir.file("a.jpg"), dir.file("Copy a.jpg")};
    const Bytes a = test::photoJpeg(20, 10, 1), copy = test::photoJpeg(10, 20, 2);
    test::writeFile(sources[0], a);
    test::writeFile(sources[1], copy);
    const RunOutcome result =
        runResize({sources, destinationFolderPath(dir.path()), TargetRule::exact(5, 5),
                   test::withJobs(noClobber(), jobs())},
                  nullptr, {});
    // The single skip is a.jpg, whose output is the other source.
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Copy Copy a.jpg", "Copy a.jpg", "a.jpg"}));
    EXPECT_EQ(test::readFile(sources[0]), a);
    EXPECT_EQ(test::readFile(sources[1]), copy);
}

// Holds the whole of a budget, so that any job asking it for memory waits until released.
class FullBudget
{
public:
    // Takes the budget's whole limit at once, so any later request for memory waits until
    // release() or a stop.
    FullBudget() { budget.acquire(budget.limit(), {}); }
    // Returns the whole limit, waking every job that waits for memory.
    void release() { budget.release(budget.limit()); }
    // The returned settings point at this object's budget, so the FullBudget must outlive the run
    // that uses them.
    ResizeSettings options()
    {
        ResizeSettings options;
        options.budget = &budget;
        return options;
    }
    // A limit of 64 << 20, which is 67,108,864.
    MemoryBudget budget{64 << 20};
};

// The index of the file a run failed at.
std::size_t failedAt(const RunOutcome &outcome)
{
    // Gives the index of the failed file, or records a test failure and returns SIZE_MAX, which
    // matches no expected index.
    if (outcome.ending == RunOutcome::Ending::Failed)
        return outcome.failure.index;
    ADD_FAILURE() << "no failure";
    return SIZE_MAX;
}

// A failure ends the work on later photos at once: the run reports it without waiting for a
// photo that would otherwise never be done.
TEST_P(BatchTest, FailureCancelsTheWorkOnLaterPhotos)
{
    // The first source does not exist and the second can never get memory, since the budget is
    // never released in this test.
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("missing.jpg"), src.file("waits.jpg")};
    test::writeFile(sources[1], test::photoJpeg(20, 20));
    FullBudget full;
    // If the run waited for the second photo, this call would never return; getting index 0 shows
    // the failure ended that work.
    EXPECT_EQ(
        failedAt(runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(5, 5),
                            test::withJobs(full.options(), jobs())})),
        0u);
    // No job is left waiting on the budget once the run has returned.
    EXPECT_EQ(full.budget.waiting(), 0u);
    EXPECT_TRUE(dest.entries().empty());
}

// ...but never the work on earlier ones, which are still written.
TEST_P(BatchTest, FailureLeavesEarlierPhotosToFinish)
{
    // The first photo waits for memory while the second fails to open; the first must still be
    // written.
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("waits.jpg"), src.file("missing.jpg")};
    test::writeFile(sources[0], test::photoJpeg(20, 20));
    FullBudget full;
    // Stopped when it goes: a run that ended before it let anything go leaves it nothing to wait
    // for.
    std::jthread releaser([&](const std::stop_token &done) {
        // The failing photo has failed, and the run has taken note, once the whole run is at
        // rest with the first photo still waiting for memory.
        while (!done.stop_requested() &&
               (full.budget.waiting() == 0 || !test::otherThreadsAtRest()))
            std::this_thread::yield();
        // Reached either when the run is at rest with a waiting job, or when the jthread is
        // stopped at scope end. In that case the release only hands back memory that nobody is
        // waiting for.
        full.release();
    });
    // The failure is at index 1, yet the first photo, released only after that failure, is
    // committed.
    EXPECT_EQ(
        failedAt(runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(5, 5),
                            test::withJobs(full.options(), jobs())})),
        1u);
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"waits.jpg"});
}

// A stop must wake a job blocked on the budget, so the run ends without the budget ever being
// released.
TEST_P(BatchTest, StopEndsAPhotoWaitingForMemory)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::photoJpeg(20, 20));
    FullBudget full;
    std::stop_source stop;
    // Waits until some job is blocked on the budget, so the stop arrives while a photo is waiting
    // for memory.
    std::jthread stopper([&] {
        while (full.budget.waiting() == 0)
            std::this_thread::yield();
        stop.request_stop();
    });
    // The run ends as Stopped and not Failed, and the waiting photo leaves no output.
    EXPECT_EQ(runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(5, 5),
                         test::withJobs(full.options(), jobs())},
                        nullptr, stop.get_token())
                  .ending,
              RunOutcome::Ending::Stopped);
    EXPECT_TRUE(dest.entries().empty());
}

// Returns the process id of a child that has already exited and been reaped, so the id belongs to
// no running process of this test.
pid_t goneProcess()
{
    const pid_t child = ::fork();
    // The child leaves with _exit, so it runs no exit handlers and flushes none of the buffers it
    // copied from the test process.
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Temporaries named ".quorvant-<pid>-<host>-<n>-<hex>.tmp" from a process that is gone on this
// host are removed by a run into their folder. Anything that differs in the process, the host, the
// leading dot or the extension stays.
TEST_P(BatchTest, LeftoversOfRunsWhoseProcessIsGoneAreSwept)
{
    test::TempDir src, dest;
    test::writeFile(src.file("p.jpg"), test::photoJpeg(20, 20));
    const std::string gone = std::to_string(goneProcess());
    const std::string alive = std::to_string(::getpid());
    // The host part of the names must be the one the program uses for this machine, or the stale
    // names would not count as local.
    const std::string host = temporaryHostTag();
    const std::vector<std::string> stale = {".quorvant-" + gone + "-" + host + "-0-0badf00d.tmp",
                                            ".quorvant-" + gone + "-" + host + "-7-12345678.tmp"};
    const std::vector<std::string> kept = {
        ".quorvant-" + alive + "-" + host + "-3-12345678.tmp", // a run going on now
        ".quorvant-" + gone + "-elsewhere-0-0badf00d.tmp",     // another machine's
        ".quorvant-" + gone + "-" + host + "-0-0badf00d.jpg",  // not one of ours
        "quorvant-" + gone + "-" + host + "-0-0badf00d.tmp",
    };
    for (const auto &name : stale)
        test::writeFile(dest.file(name), Bytes{1});
    for (const auto &name : kept)
        test::writeFile(dest.file(name), Bytes{1});

    runResize({{src.file("p.jpg")},
               destinationFolderPath(dest.path()),
               TargetRule::exact(5, 5),
               {.jobs = jobs()}});
    // After the run the folder holds exactly the kept names and the new output, sorted like the
    // listing.
    std::vector<std::string> expected = kept;
    expected.push_back("p.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dest.entries(), expected);
}

// Six variants: 1, 2 and 4 jobs, each with unnamed and with named temporaries.
INSTANTIATE_TEST_SUITE_P(Jobs, BatchTest,
                         ::testing::Combine(::testing::Values(1, 2, 4), ::testing::Bool()),
                         [](const auto &info) {
                             // Builds names such as "jobs2_named_temporaries", or "jobs2" when
                             // unnamed temporaries are allowed.
                             return "jobs" + std::to_string(std::get<0>(info.param)) +
                                    (std::get<1>(info.param) ? "_named_temporaries" : "");
                         });

} // namespace
} // namespace quorvant
