// SPDX-License-Identifier: GPL-3.0-or-later
// The engine when the codec fails in the middle of a picture, after the output's temporary is
// open; and a batch much longer than the files it lets run ahead of the one being committed.

#include "base/error.h"
#include "resize/batch.h"
#include "resize/resize_image.h"

#include "codec_fault.h"
#include "no_unnamed_temporaries.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quorvant {
namespace {

using Paths = std::vector<std::string>;
using test::Bytes;

// The codec's error for damaged coefficients, as the engine reports it.
const std::string kFaultMessage = "JPEG error #" + std::to_string(JERR_BAD_DCT_COEF);

std::size_t openFiles()
{
    std::size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

// Every case with unnamed temporaries and with the hidden named ones of file systems that
// have none.
class MidDecodeFault : public ::testing::TestWithParam<bool>
{
private:
    test::RefuseUnnamedTemporaries refusing_{GetParam()};
};

TEST_P(MidDecodeFault, ASingleResizeLeavesNothingAndKeepsAnOlderOutput)
{
    test::TempDir sources, destination;
    // Same size out as in: the codec hands out every row, and the output is open before the
    // first of them.
    const std::string source = test::writePhoto(sources, "a.jpg", 64, 48);
    const struct
    {
        const char *what;
        bool olderOutput;
    } cases[] = {{"a new output", false}, {"over an older output", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = destination.file("a.jpg");
        const Bytes older = {'o', 'l', 'd'};
        if (c.olderOutput)
            test::writeFile(output, older);
        const test::ScanlineFault fault(16, JERR_BAD_DCT_COEF);
        try {
            resizePhoto(source, output, TargetRule::exact(64, 48));
            ADD_FAILURE() << "no error";
        } catch (const Error &e) {
            EXPECT_EQ(e.what(), kFaultMessage);
        }
        EXPECT_GE(fault.failedAtRow(), 16);
        EXPECT_EQ(destination.entries(), c.olderOutput ? Paths{"a.jpg"} : Paths{});
        if (c.olderOutput) {
            EXPECT_EQ(test::readFile(output), older);
            std::filesystem::remove(output);
        }
    }
}

TEST_P(MidDecodeFault, ABatchKeepsTheFilesBeforeItAndNothingElse)
{
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        test::TempDir sources, destination;
        Paths files;
        for (int i = 0; i < 5; ++i) {
            // The third is the one wide enough for the fault.
            const int width = i == 2 ? 40 : 32;
            files.push_back(
                test::writePhoto(sources, std::to_string(i) + ".jpg", width, width * 3 / 4));
        }
        const test::ScanlineFault fault(8, JERR_BAD_DCT_COEF, 40);
        const RunOutcome outcome = runResize(
            {files, destination.path() + "/", TargetRule::exact(40, 30), {.jobs = jobs}});
        ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
        EXPECT_EQ(outcome.failure.index, 2u);
        EXPECT_EQ(outcome.failure.source, files[2]);
        EXPECT_EQ(outcome.failure.message, kFaultMessage);
        EXPECT_EQ(destination.entries(), (Paths{"0.jpg", "1.jpg"}));
        EXPECT_EQ(test::sizeOf(destination.file("1.jpg")), (test::PictureSize{40, 30}));
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, MidDecodeFault, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Named" : "Unnamed"; });

// The commits of a run, in order; read from the test's thread while the run goes on.
class CommitWatch : public BatchObserver
{
public:
    void fileFinished(std::size_t index) override
    {
        const std::lock_guard lock(mutex_);
        finished.push_back(index);
    }
    std::size_t committed() const
    {
        const std::lock_guard lock(mutex_);
        return finished.size();
    }
    std::vector<std::size_t> finished;

private:
    mutable std::mutex mutex_;
};

TEST(LongBatch, RunsAheadOfASlowFileOnlySoFarAndCommitsEveryFileInOrder)
{
    constexpr std::size_t kFiles = 200;
    test::TempDir sources, destination;
    Paths files;
    // The first photo is held at the start of its decode: a slow photo at the head of the list.
    files.push_back(test::writePhoto(sources, "000.jpg", 20, 15));
    const Bytes small = test::encodeJpeg(test::patternRaster(16, 12, 3));
    for (std::size_t i = 1; i < kFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03zu.jpg", i);
        files.push_back(sources.file(name));
        test::writeFile(files.back(), small);
    }

    const std::size_t filesBefore = openFiles();
    const long startedBefore = test::decodesStarted();
    CommitWatch watch;
    std::optional<test::DecodeGate> gate;
    gate.emplace(20, 15);
    auto run = std::async(std::launch::async, [&] {
        runResize({files, destination.path() + "/", TargetRule::exact(8, 6), {.jobs = 3}}, &watch);
    });
    ASSERT_TRUE(gate->waitUntilHolding());

    // Give the other workers every chance to run ahead: wait until the whole run is at rest,
    // the first photo held at the gate and the other workers wherever the run makes them wait.
    // Without a limit they would go through all the other 199 photos first.
    while (!test::otherThreadsAtRest())
        std::this_thread::yield();
    const long ahead = test::decodesStarted() - startedBefore;
    const std::size_t held = openFiles() - filesBefore;
    EXPECT_EQ(watch.committed(), 0u);
    // Each photo decoded ahead keeps its finished output open until its turn to be committed.
    EXPECT_GT(ahead, 3);
    EXPECT_LE(ahead, long(kFiles / 2)) << "decodes begun while the first photo was held";
    EXPECT_LE(held, kFiles / 2) << "files held open while the first photo was held";

    gate->open();
    run.get();
    gate.reset();
    std::vector<std::size_t> inOrder(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i)
        inOrder[i] = i;
    EXPECT_EQ(watch.finished, inOrder);
    const Paths written = destination.entries();
    ASSERT_EQ(written.size(), kFiles); // every photo, and no temporary among them
    EXPECT_EQ(test::sizeOf(destination.file(written.back())), (test::PictureSize{8, 6}));
    EXPECT_EQ(openFiles(), filesBefore);
}

} // namespace
} // namespace quorvant
