// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and awkward sources through the engine: what they cost in work and memory follows
// what the file holds, not what its header claims; outputs are as private as their sources, and
// the codec's warnings are told, or refused when asked.

#include "base/error.h"
#include "resize/batch.h"
#include "resize/jpeg_codec.h"
#include "resize/memory_budget.h"
#include "resize/nearest.h"
#include "resize/resize_image.h"
#include "resize/source_file.h"

#include "hostile_jpeg.h"
#include "no_unnamed_temporaries.h"
#include "run_settings.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

using test::Bytes;

// What a resize said: the engine's message, or "resized".
std::string outcomeOf(const std::function<void()> &call)
{
    return test::errorOf(call, "resized");
}

constexpr std::size_t kMiB = 1024 * 1024;

// Encodes a pattern raster of the given size and component count (1 gray, 3 colour, 4 CMYK in the
// cases below); only `progressive` is set, so every other JPEG option keeps test::JpegOptions'
// defaults.
Bytes photo(int width, int height, int components = 3, bool progressive = false)
{
    test::JpegOptions options;
    options.progressive = progressive;
    return test::encodeJpeg(test::patternRaster(width, height, components), options);
}

// Only the budget is set, so a decoder built from this control has no stop token and draws all it
// reserves from `budget`.
DecodeControl drawingOn(MemoryBudget &budget)
{
    DecodeControl control;
    control.budget = &budget;
    return control;
}

// Discards the target rows; asks for a stop once `stopAt` rows are done (never when negative).
class CountingSink final : public TargetRowSink
{
public:
    // One RGB row of `width` pixels plus three spare bytes. With the default stopAt of -1, `rows`
    // counts 1, 2, 3… and never equals it, so the null `stop_` is never used.
    CountingSink(int width, std::stop_source *stop = nullptr, int stopAt = -1)
        : row_(static_cast<std::size_t>(width) * 3 + 3), stop_(stop), stopAt_(stopAt)
    {
    }
    // The same buffer is handed out for every row, so each row overwrites the last and nothing is
    // kept.
    std::uint8_t *nextRow() override { return row_.data(); }
    void rowDone() override
    {
        // The count is taken before the comparison: with stopAt 10, the stop is asked for as the
        // tenth row is done, not the eleventh.
        if (++rows == stopAt_)
            stop_->request_stop();
    }
    int rows = 0;

private:
    std::vector<std::uint8_t> row_;
    std::stop_source *stop_;
    int stopAt_;
};

TEST(ScanLimit, FilesPastTheLimitAreRefusedBeforeTheirFirstPass)
{
    struct Case
    {
        int scans;
        const char *outcome;
    };
    // The limit is inclusive: a file of exactly kMaxScans scans resizes, and one more is refused
    // with the resource error.
    const Case cases[] = {
        {1, "resized"},
        {kMaxScans, "resized"},
        {kMaxScans + 1, "Out of system resources"},
        {10'000, "Out of system resources"}, // 100 KB
    };
    test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scans);
        const std::string source = dir.file("scans.jpg");
        test::writeFile(source, test::emptyScans(512, 512, c.scans));
        // A fresh budget per case, so a refused file's peak shows only its own draw, not an
        // earlier case's.
        MemoryBudget budget(64 * kMiB);
        ResizeSettings options;
        options.budget = &budget;
        EXPECT_EQ(outcomeOf([&] {
                      resizePhoto(source, dir.file("out.jpg"), TargetRule::exact(16, 16), options);
                  }),
                  c.outcome);
        // Only refusals check the peak; a file that resizes takes memory from the budget as it
        // should.
        if (std::string(c.outcome) != "resized") {
            EXPECT_EQ(budget.peak(), 0u) << "refused before any memory was asked for";
        }
    }
}

// Scan markers inside a segment (an embedded thumbnail, say) or after the end of the image (a
// second picture appended by some cameras) are no scans of the photo.
TEST(ScanLimit, MarkersInsideSegmentsOrAfterTheImageDoNotCount)
{
    // One scan header, repeated 3 * kMaxScans times below, so counting these copies anywhere in
    // the file would pass the limit.
    const Bytes sos = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00};
    Bytes payload;
    for (int i = 0; i < 3 * kMaxScans; ++i)
        payload.insert(payload.end(), sos.begin(), sos.end());
    Bytes jpeg = photo(48, 32, 3, true);
    // A segment length is two bytes, high byte first, and counts itself: a 1000-byte payload gives
    // 1002, written as 0x03, 0xEA.
    const Bytes app15 = {0xFF, 0xEF, static_cast<std::uint8_t>((payload.size() + 2) >> 8),
                         static_cast<std::uint8_t>((payload.size() + 2) & 0xFF)};
    // Both inserts go at offset 2, just after the start-of-image marker; the payload goes in first
    // so that the header, inserted second, lands in front of it.
    jpeg.insert(jpeg.begin() + 2, payload.begin(), payload.end());
    jpeg.insert(jpeg.begin() + 2, app15.begin(), app15.end());
    // The same scan headers again, after the end-of-image marker, where a second appended picture
    // would sit.
    jpeg.insert(jpeg.end(), payload.begin(), payload.end());

    test::TempDir dir;
    test::writeFile(dir.file("p.jpg"), jpeg);
    const PendingOutput out =
        resizeToPendingFile(dir.file("p.jpg"), dir.file("out.jpg"), TargetRule::exact(12, 8));
    EXPECT_EQ(out.warning, "");
}

TEST(MemoryBudget, PhotoNeedingMoreThanTheWholeBudgetFailsBeforeAnyLargeAllocation)
{
    test::TempDir dir;
    // 4000 x 4000 gray, progressive: 32 MB of coefficients for a file of 140 bytes.
    test::writeFile(dir.file("claims.jpg"), test::emptyScans(4000, 4000, 1));
    MemoryBudget budget(16 * kMiB);
    const SourceFile source(dir.file("claims.jpg"));
    JpegDecoder decoder(source, drawingOn(budget));
    // 4000 x 4000 x 1 component at two bytes per coefficient is 32 MB, more than the whole 16 MiB
    // budget, so waiting could never help and start() refuses at once.
    EXPECT_EQ(outcomeOf([&] { decoder.start(); }), "Out of system resources");
    // Under 1 MiB used shows that the coefficient arrays were never allocated, and a peak of 0
    // shows that nothing was taken from the budget.
    EXPECT_LT(decoder.memoryUsed(), kMiB);
    EXPECT_EQ(budget.peak(), 0u);
}

// The codec is held to what it reserved, so a reservation that fell short would refuse a good
// photo; one far above what is used would make jobs wait for nothing.
TEST(MemoryBudget, ReservationsCoverWhatTheCodecUses)
{
    struct Case
    {
        const char *name;
        int width, height, components;
        bool progressive;
        int subsampling;
    };
    // Odd sizes such as 641 x 479, and a single row or column, test the estimate's rounding to
    // whole blocks and MCUs.
    const Case cases[] = {
        {"colour 4:2:0", 640, 480, 3, false, 2},    {"colour 4:4:4", 641, 479, 3, false, 1},
        {"progressive", 640, 480, 3, true, 2},      {"gray", 333, 222, 1, false, 2},
        {"gray progressive", 333, 222, 1, true, 2}, {"cmyk", 200, 150, 4, false, 2},
        {"cmyk progressive", 200, 150, 4, true, 2}, {"one row", 5000, 1, 3, true, 2},
        {"one column", 1, 3000, 3, true, 2},        {"large progressive", 3000, 2000, 3, true, 2},
    };
    test::TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::JpegOptions options;
        options.progressive = c.progressive;
        options.subsampling = c.subsampling;
        test::writeFile(
            dir.file("p.jpg"),
            test::encodeJpeg(test::patternRaster(c.width, c.height, c.components), options));
        MemoryBudget budget(256 * kMiB);
        const SourceFile source(dir.file("p.jpg"));
        JpegDecoder decoder(source, drawingOn(budget));
        decoder.start();
        CountingSink sink(c.width);
        streamNearest(decoder, c.width, c.height, sink);
        decoder.finish();
        EXPECT_EQ(sink.rows, c.height);
        // After finish() the decoder still holds its whole reservation, which is given back only
        // when the decoder goes.
        EXPECT_EQ(budget.inUse(), decoder.memoryReserved());
        // Bounds the estimate from above: if 10 MiB is used, at most 21 MiB may be reserved.
        EXPECT_LE(decoder.memoryReserved(), 2 * decoder.memoryUsed() + kMiB);

        // The encoder of the same size, progressive or not, within what it announced.
        const int fd = ::open("/dev/null", O_WRONLY);
        JpegEncoder encoder(fd, c.width, c.height, c.progressive);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(c.width) * 3, 128);
        // The same mid-gray RGB row is written `height` times.
        const std::uint8_t *rows[] = {row.data()};
        for (int y = 0; y < c.height; ++y)
            encoder.writeRows(rows, 1);
        encoder.finish();
        ::close(fd);
        EXPECT_LE(encoder.memoryUsed(),
                  JpegEncoder::memoryNeeded(c.width, c.height, c.progressive));
    }
}

// Decodes for the screen (reduced size, the scans read one by one in buffered-image mode) keep
// within what they reserved too: the codec is held to it, so a short estimate would fail them.
TEST(MemoryBudget, ReducedSizeAndBufferedDecodesKeepWithinTheirReservation)
{
    test::TempDir dir;
    const struct
    {
        const char *name;
        test::JpegOptions options;
        int components;
    } files[] = {{"baseline", {}, 3},
                 {"progressive", {.progressive = true}, 3},
                 {"progressive 4:4:4", {.progressive = true, .subsampling = 1}, 3},
                 {"gray progressive", {.progressive = true}, 1}};
    for (const auto &file : files) {
        test::writeFile(
            dir.file("p.jpg"),
            test::encodeJpeg(test::patternRaster(1203, 797, file.components), file.options));
        for (const int denom : {1, 2, 8}) {
            SCOPED_TRACE(std::string(file.name) + " at 1/" + std::to_string(denom));
            MemoryBudget budget(256 * kMiB);
            const SourceFile source(dir.file("p.jpg"));
            JpegDecoder decoder(source, drawingOn(budget));
            decoder.start(DecodeOptions{.scaleDenom = denom, .bufferedImage = true});
            // Four bytes per pixel at the scaled width, room enough for any output among the
            // cases.
            std::vector<std::uint8_t> row(static_cast<std::size_t>(decoder.outputWidth()) * 4);
            std::uint8_t *rows[] = {row.data()};
            int rowCount = 0;
            // bufferedImage is a request: when buffered() reports false, the rows are read
            // directly in one pass.
            if (decoder.buffered()) {
                // All scans are taken in before the single output pass, the point at which
                // buffered mode holds the most.
                while (decoder.readInput() != JpegDecoder::InputStep::End) {
                }
                decoder.startPass();
                while (decoder.readRows(rows, 1) > 0)
                    ++rowCount;
                decoder.finishPass();
            } else {
                while (decoder.readRows(rows, 1) > 0)
                    ++rowCount;
            }
            decoder.finish();
            EXPECT_EQ(rowCount, decoder.outputHeight());
            EXPECT_LE(decoder.memoryUsed(), decoder.memoryReserved());
        }
    }
}

// Two photos that each need most of the budget: the second waits for the first to be done
// instead of failing, and together they never hold more than the budget.
TEST(MemoryBudget, JobsWaitForRoomAndNeverExceedIt)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::emptyScans(4000, 4000, 1));
    // Each file needs about 32 MB of coefficients, so one fits in 48 MiB but two (64 MB) cannot,
    // and the second job has to wait.
    MemoryBudget budget(48 * kMiB);
    ResizeSettings options;
    options.budget = &budget;
    runResize({sources, destinationFolderPath(dest.path()), TargetRule::exact(40, 40),
               test::withJobs(options, 2)},
              nullptr, {});
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    // Above 30 MiB shows that each job's 32 MB went through this budget rather than around it.
    EXPECT_GT(budget.peak(), 30 * kMiB) << "each went through the budget";
    EXPECT_LE(budget.peak(), budget.limit());
    EXPECT_EQ(budget.inUse(), 0u);
}

TEST(MemoryBudget, WaitersAreServedInTheOrderTheyAsked)
{
    // 6 of 10 taken, 4 left. The big waiter wants 8 and blocks; the small one wants 3, which would
    // fit, but queues behind it. Releasing 6 lets the big one in (8 used, 2 left), while the small
    // one still waits for 3. Releasing 8 lets it in. The peak is 8.
    MemoryBudget budget(10);
    budget.acquire(6, {});
    std::vector<int> order;
    std::mutex mutex;
    auto waiter = [&](int id, std::size_t bytes) {
        budget.acquire(bytes, {});
        std::lock_guard lock(mutex);
        order.push_back(id);
    };
    std::jthread big(waiter, 1, 8);
    // Spins until the big request is queued, so the order of the two waiters is fixed before the
    // small one starts.
    while (budget.waiting() < 1)
        std::this_thread::yield();
    // Would fit at once, but the big request came first.
    std::jthread small(waiter, 2, 3);
    while (budget.waiting() < 2)
        std::this_thread::yield();
    budget.release(6);
    big.join();
    EXPECT_EQ(order, std::vector<int>{1});
    EXPECT_EQ(budget.waiting(), 1u);
    budget.release(8);
    small.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(budget.peak(), 8u);
}

TEST(Cancellation, StopEndsAWaitForMemoryAndADecodeBetweenRows)
{
    MemoryBudget budget(kMiB);
    // The budget is full, so the waiter's request for even 1 byte blocks until it is stopped.
    budget.acquire(kMiB, {});
    std::stop_source stop;
    std::jthread waiter([&] { EXPECT_THROW(budget.acquire(1, stop.get_token()), StopRequested); });
    while (budget.waiting() < 1)
        std::this_thread::yield();
    stop.request_stop();
    waiter.join();
    // A stopped waiter leaves the queue rather than lingering in it.
    EXPECT_EQ(budget.waiting(), 0u);

    test::TempDir dir;
    for (const bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        test::writeFile(dir.file("p.jpg"), photo(64, 512, 3, progressive));
        const SourceFile source(dir.file("p.jpg"));
        std::stop_source rowsStop;
        DecodeControl control;
        control.stop = rowsStop.get_token();
        JpegDecoder decoder(source, control);
        decoder.start();
        // Stop after the tenth target row of 512.
        CountingSink sink(64, &rowsStop, 10);
        EXPECT_THROW(streamNearest(decoder, 64, 512, sink), StopRequested);
        // Under 64 rows shows that the decode checks the stop between rows, not only at the end of
        // a large batch.
        EXPECT_LT(sink.rows, 64) << "stopped within a batch of rows";
    }
}

// Reads the Linux per-process counter of bytes read through read calls; it counts every thread's
// reads and gives 0 if the key is absent.
std::size_t bytesReadByThisProcess()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    std::size_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return 0;
}

// A photo followed by a 3 GiB hole: the file is read up to the end of the image and no further,
// and costs what the photo alone costs.
TEST(Streaming, AHoleAfterThePhotoIsNeverRead)
{
    test::TempDir dir;
    const Bytes jpeg = photo(400, 300, 3, true);
    test::writeFile(dir.file("plain.jpg"), jpeg);
    test::writeFile(dir.file("holed.jpg"), jpeg);
    // Extends the copy to 3 GiB + 4096 bytes with a hole after the JPEG; `3LL` keeps the shift out
    // of int overflow.
    ASSERT_EQ(::truncate(dir.file("holed.jpg").c_str(), (3LL << 30) + 4096), 0);

    std::size_t used[2] = {};
    for (int i = 0; i < 2; ++i) {
        const std::size_t before = bytesReadByThisProcess();
        const SourceFile source(dir.file(i == 0 ? "plain.jpg" : "holed.jpg"));
        JpegDecoder decoder(source);
        decoder.start();
        CountingSink sink(40);
        streamNearest(decoder, 40, 30, sink);
        decoder.finish();
        used[i] = decoder.memoryUsed();
        // A bound near the photo's own size, far below the 3 GiB that reading to the end of the
        // file would add.
        EXPECT_LT(bytesReadByThisProcess() - before, jpeg.size() + kMiB);
    }
    EXPECT_EQ(used[1], used[0]);
    EXPECT_EQ(
        outcomeOf([&] { ResizeImage(dir.file("holed.jpg"), dir.file("o.jpg"), "40", "30"); }),
        "resized");
}

TEST(Permissions, OutputIsAsPrivateAsItsSourceWithinTheUmask)
{
    struct Case
    {
        mode_t source, umask, output;
    };
    // The output mode is the source's plus owner write, less the umask: 0444 | 0200 = 0644, and
    // 0644 & ~077 = 0600.
    const Case cases[] = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644}, {0644, 077, 0600},
        {0666, 002, 0664}, {0444, 022, 0644}, // the owner may always write: a later run replaces
                                              // it
    };
    test::TempDir dir;
    test::writeFile(dir.file("p.jpg"), photo(20, 20));
    for (const bool refuseUnnamed : {false, true}) {
        // Each case runs twice; the second round goes through RefuseUnnamedTemporaries, so the
        // named-temporary path must give the same modes.
        const test::RefuseUnnamedTemporaries refusing(refuseUnnamed);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.source) + " umask " + std::to_string(c.umask) +
                         (refuseUnnamed ? " named temporary" : ""));
            ASSERT_EQ(::chmod(dir.file("p.jpg").c_str(), c.source), 0);
            // The umask is process-wide, so it is set only around the resize and then restored.
            const mode_t saved = ::umask(c.umask);
            ::unlink(dir.file("out.jpg").c_str());
            ResizeImage(dir.file("p.jpg"), dir.file("out.jpg"), "8", "8");
            ::umask(saved);
            struct stat st;
            ASSERT_EQ(::stat(dir.file("out.jpg").c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.output);
        }
    }
}

TEST(Warnings, DamagedPhotoIsWrittenWithTheCodecsWordsOrRefusedWhenStrict)
{
    test::TempDir dir;
    Bytes cut = photo(64, 64);
    // Keeping two thirds cuts the entropy data short, which the codec reports as a warning rather
    // than an error.
    cut.resize(cut.size() * 2 / 3);
    test::writeFile(dir.file("cut.jpg"), cut);
    test::writeFile(dir.file("sound.jpg"), photo(64, 64));

    const PendingOutput written =
        resizeToPendingFile(dir.file("cut.jpg"), dir.file("out.jpg"), TargetRule::exact(8, 8));
    EXPECT_EQ(written.warning, "Premature end of JPEG file");
    EXPECT_EQ(
        resizeToPendingFile(dir.file("sound.jpg"), dir.file("out.jpg"), TargetRule::exact(8, 8))
            .warning,
        "");

    ResizeSettings strict;
    strict.strict = true;
    // Strict mode turns the same warning into an error with the codec's text unchanged, and a
    // sound file still resizes.
    EXPECT_EQ(outcomeOf([&] {
                  resizePhoto(dir.file("cut.jpg"), dir.file("out.jpg"), TargetRule::exact(8, 8),
                              strict);
              }),
              "Premature end of JPEG file");
    EXPECT_EQ(outcomeOf([&] {
                  resizePhoto(dir.file("sound.jpg"), dir.file("out.jpg"), TargetRule::exact(8, 8),
                              strict);
              }),
              "resized");
}

} // namespace
} // namespace quorvant
