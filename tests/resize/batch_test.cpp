#include "resize/batch.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stop_token>

#include <unistd.h>

namespace quorvant {
namespace {

using test::Bytes;

TEST(OutputNaming, FileNameGoesIntoTheFolder)
{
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(OutputPathFor(c.source, c.folder), c.output);
    }
    EXPECT_EQ(DestinationFolderPath("/small"), "/small/");
    EXPECT_EQ(DestinationFolderPath("/small/"), "/small/");
    EXPECT_EQ(DestinationFolderPath("/"), "/");
    EXPECT_EQ(FileNameOf("/a/b.jpg"), "b.jpg");
    EXPECT_EQ(FileNameOf("b.jpg"), "b.jpg");
    EXPECT_EQ(FileNameOf("/a/"), "");
}

// A source reached another way than by the folder's spelling is still the source.
TEST(OutputNaming, SameFileReachedAnotherWayGetsCopyName)
{
    test::TempDir dir;
    namespace fs = std::filesystem;
    fs::create_directory(dir.file("sub"));
    fs::create_directory(dir.file("other"));
    const std::string source = dir.file("sub/x.jpg");
    test::writeFile(source, Bytes{1});
    fs::create_directory_symlink(dir.file("sub"), dir.file("alias"));
    fs::create_hard_link(source, dir.file("other/x.jpg"));

    EXPECT_EQ(OutputPathFor(source, dir.path() + "/sub/./"), dir.path() + "/sub/./Copy x.jpg");
    EXPECT_EQ(OutputPathFor(source, dir.path() + "/alias/"), dir.path() + "/alias/Copy x.jpg");
    EXPECT_EQ(OutputPathFor(source, dir.path() + "/other/"), dir.path() + "/other/Copy x.jpg");
    EXPECT_EQ(OutputPathFor(dir.file("alias/x.jpg"), dir.path() + "/sub/"),
              dir.path() + "/sub/Copy x.jpg");
}

TEST(GaugePercent, WholePercentWithFractionCutOff)
{
    struct Case
    {
        long long progress, maximum;
        int percent;
    };
    const Case cases[] = {{0, 4, 0},   {1, 4, 25},  {2, 4, 50},  {3, 4, 75}, {4, 4, 100},
                          {1, 3, 33},  {2, 3, 66},  {3, 3, 100}, {2, 5, 40}, {0, 0, 0},
                          {1, 7, 14},  {6, 7, 85},  {0, 100, 0}, {99, 100, 99}};
    for (const Case &c : cases)
        EXPECT_EQ(GaugePercent(c.progress, 0, c.maximum), c.percent)
            << c.progress << "/" << c.maximum;
    EXPECT_EQ(GaugePercent(5, 5, 5), 0);
}

// Records what a run reports, in order.
class Recorder : public BatchObserver
{
public:
    void fileStarting(std::size_t index, const std::string &source) override
    {
        events.push_back("start " + std::to_string(index) + " " + source);
    }
    void fileFinished(std::size_t index) override
    {
        events.push_back("done " + std::to_string(index));
        ++finished;
    }
    std::vector<std::string> events;
    int finished = 0;
};

Bytes photoBytes(int width, int height, unsigned seed = 1)
{
    return test::encodeJpeg(test::patternRaster(width, height, 3, seed));
}

TargetSizeFor fixedSize(const char *width, const char *height)
{
    return [w = std::string(width), h = std::string(height)](const JpegHeader &) {
        return TargetTexts{w, h};
    };
}

class BatchTest : public ::testing::TestWithParam<int> // jobs
{
protected:
    int jobs() const { return GetParam(); }
};

TEST_P(BatchTest, ResizesEveryFileInOrder)
{
    test::TempDir src, dest;
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        test::writeFile(sources.back(), photoBytes(30 + i, 20, i));
    }
    Recorder recorder;
    RunBatch(sources, DestinationFolderPath(dest.path()), fixedSize("12", "9"), jobs(), &recorder);

    std::vector<std::string> expected;
    for (int i = 0; i < 4; ++i) {
        expected.push_back("start " + std::to_string(i) + " " + sources[i]);
        expected.push_back("done " + std::to_string(i));
    }
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"p0.jpg", "p1.jpg", "p2.jpg", "p3.jpg"}));
    EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file("p3.jpg"))).raster.width, 12);
}

TEST_P(BatchTest, StopsAtTheFirstFailureKeepingEarlierOutputs)
{
    test::TempDir src, dest;
    std::vector<std::string> sources;
    for (int i = 0; i < 5; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        test::writeFile(sources.back(), i == 2 ? Bytes{'B', 'M', 0, 0} : photoBytes(20, 20, i));
    }
    test::writeFile(dest.file("p3.jpg"), Bytes{9}); // a later output's name, already taken
    Recorder recorder;
    try {
        RunBatch(sources, DestinationFolderPath(dest.path()), fixedSize("8", "8"), jobs(),
                 &recorder);
        FAIL() << "no failure";
    } catch (const BatchFailure &failure) {
        EXPECT_EQ(failure.index, 2u);
        EXPECT_EQ(failure.source, sources[2]);
        EXPECT_STREQ(failure.what(), "JPEG error #53");
    }
    EXPECT_EQ(recorder.finished, 2);
    EXPECT_EQ(GaugePercent(recorder.finished, 0, 5), 40);
    EXPECT_EQ(recorder.events.back(), "start 2 " + sources[2]);
    // Nothing after the failure, no temporary left behind, the later name untouched.
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"p0.jpg", "p1.jpg", "p3.jpg"}));
    EXPECT_EQ(test::readFile(dest.file("p3.jpg")), Bytes{9});
}

// Requests a stop once a given number of files is written.
class StopAfter : public Recorder
{
public:
    StopAfter(std::stop_source &source, int files) : source_(source), files_(files) {}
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
    struct Case
    {
        int stopAfter; // -1: before the run starts
        std::size_t committed;
    };
    for (const Case c : {Case{-1, 0}, Case{1, 1}, Case{2, 2}, Case{4, 4}}) {
        SCOPED_TRACE(c.stopAfter);
        test::TempDir src, dest;
        std::vector<std::string> sources;
        std::vector<std::string> expected;
        for (int i = 0; i < 5; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            sources.push_back(src.file(name));
            test::writeFile(sources.back(), photoBytes(40, 30, i));
            if (i < int(c.committed))
                expected.push_back(name);
        }
        std::stop_source stop;
        if (c.stopAfter < 0)
            stop.request_stop();
        StopAfter recorder(stop, c.stopAfter);
        try {
            RunBatch(sources, DestinationFolderPath(dest.path()), fixedSize("9", "7"), jobs(),
                     &recorder, stop.get_token());
            FAIL() << "not stopped";
        } catch (const BatchStopped &stopped) {
            EXPECT_EQ(stopped.committed, c.committed);
        }
        EXPECT_EQ(recorder.finished, int(c.committed));
        // Only complete outputs, no temporary.
        EXPECT_EQ(dest.entries(), expected);
        for (const std::string &name : expected)
            EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file(name))).raster.width, 9);
    }
}

TEST_P(BatchTest, StopAfterTheLastFileIsNoStop)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, photoBytes(20, 20));
    std::stop_source stop;
    StopAfter recorder(stop, 2);
    RunBatch(sources, DestinationFolderPath(dest.path()), fixedSize("5", "5"), jobs(), &recorder,
             stop.get_token());
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
}

TEST_P(BatchTest, SourcesOwnFolderGetsCopyNamesAndSourcesStay)
{
    test::TempDir dir;
    std::vector<std::string> sources = {dir.file("a.jpg"), dir.file("b.jpg")};
    const Bytes a = photoBytes(20, 10, 1), b = photoBytes(10, 20, 2);
    test::writeFile(sources[0], a);
    test::writeFile(sources[1], b);
    RunBatch(sources, DestinationFolderPath(dir.path()), fixedSize("5", "5"), jobs());
    EXPECT_EQ(dir.entries(),
              (std::vector<std::string>{"Copy a.jpg", "Copy b.jpg", "a.jpg", "b.jpg"}));
    EXPECT_EQ(test::readFile(sources[0]), a);
    EXPECT_EQ(test::readFile(sources[1]), b);
}

TEST_P(BatchTest, EmptyListDoesNothing)
{
    test::TempDir dest;
    Recorder recorder;
    RunBatch({}, DestinationFolderPath(dest.path()), fixedSize("5", "5"), jobs(), &recorder);
    EXPECT_TRUE(recorder.events.empty());
    EXPECT_TRUE(dest.entries().empty());
}

// Outcomes of a run: the bytes of every file in the folders.
std::map<std::string, Bytes> contents(const std::vector<const test::TempDir *> &dirs)
{
    std::map<std::string, Bytes> all;
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        for (const std::string &name : dirs[d]->entries())
            all[std::to_string(d) + "/" + name] = test::readFile(dirs[d]->file(name));
    }
    return all;
}

// An earlier output can replace a later source; the later file must then be read after that
// output is written, exactly as in a one-by-one run. Same names from two folders: last wins.
TEST_P(BatchTest, OutcomeEqualsTheOneByOneRun)
{
    auto runWith = [](int jobs) {
        test::TempDir a, b;
        std::vector<std::string> sources;
        test::writeFile(a.file("x.jpg"), photoBytes(40, 30, 1));
        test::writeFile(b.file("x.jpg"), photoBytes(80, 60, 2));
        test::writeFile(a.file("y.jpg"), photoBytes(50, 50, 3));
        test::writeFile(b.file("y.jpg"), photoBytes(60, 20, 4));
        sources = {a.file("x.jpg"), b.file("x.jpg"), a.file("y.jpg"), b.file("y.jpg")};
        for (int i = 0; i < 6; ++i) {
            sources.push_back(a.file("z" + std::to_string(i) + ".jpg"));
            test::writeFile(sources.back(), photoBytes(30 + 7 * i, 25, 10 + i));
        }
        RunBatch(sources, DestinationFolderPath(b.path()), fixedSize("21", "13"), jobs);
        return contents({&a, &b});
    };
    const auto oneByOne = runWith(1);
    EXPECT_EQ(runWith(jobs()), oneByOne);
    // b/x.jpg was replaced by a's output before b's own turn, which then read the new file.
    EXPECT_TRUE(oneByOne.count("1/Copy x.jpg"));
}

INSTANTIATE_TEST_SUITE_P(Jobs, BatchTest, ::testing::Values(1, 2, 4),
                         [](const auto &info) { return "jobs" + std::to_string(info.param); });

} // namespace
} // namespace quorvant
