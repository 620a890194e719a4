// SPDX-License-Identifier: GPL-3.0-or-later
// The pool of decoding threads, driven as the window drives it but without Qt: the owner's
// thread is the test's, and what the workers post waits in an inbox until the test runs it.
// Requests start in rank order as workers free up, drops are never delivered, the memory budget
// keeps large decodes apart, and the pool can go while decodes are under way.

#include "pictures/decode_pool.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace quorvant {
namespace {

using namespace std::chrono_literals;

// The owner's event queue: workers post into it, the test runs what came in.
class Inbox
{
public:
    DecodePool::Post poster()
    {
        return [this](std::function<void()> call) {
            {
                const std::lock_guard lock(mutex_);
                calls_.push_back(std::move(call));
            }
            arrived_.notify_all();
        };
    }

    // Runs what has come in, waiting for more until `done` holds; false on a timeout.
    bool runUntil(const std::function<bool()> &done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done()) {
            std::function<void()> call;
            {
                std::unique_lock lock(mutex_);
                if (!arrived_.wait_until(lock, deadline, [this] { return !calls_.empty(); }))
                    return false;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
        return true;
    }

    // Runs whatever is left, without waiting.
    void runLeftovers()
    {
        for (;;) {
            std::function<void()> call;
            {
                const std::lock_guard lock(mutex_);
                if (calls_.empty())
                    return;
                call = std::move(calls_.front());
                calls_.pop_front();
            }
            call();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> calls_;
};

class DecodePoolTest : public ::testing::Test
{
protected:
    DecodePoolTest()
    {
        // Different sizes, so that decodes take different times; every third progressive.
        for (int i = 0; i < 6; ++i) {
            const int width = 40 + 24 * i;
            const test::JpegOptions options{.progressive = i % 3 == 2};
            paths_.push_back(dir_.file("p" + std::to_string(i) + ".jpg"));
            test::writeFile(
                paths_.back(),
                test::encodeJpeg(test::patternRaster(width, width * 3 / 4, 3), options));
        }
    }

    std::unique_ptr<DecodePool> makePool(int workers, std::size_t budget = SIZE_MAX)
    {
        return std::make_unique<DecodePool>(
            DecodePool::Settings{workers, budget}, inbox.poster(),
            [this](DecodePool::Id id, BoxDecode decode) {
                delivered.push_back(id);
                widths[id] = decode.width;
                EXPECT_TRUE(decode.complete); // no first looks without a firstLook receiver
            },
            [this](const std::vector<DecodePool::Id> &ids) {
                ++rankings;
                std::vector<std::optional<ViewOrderKey>> keys;
                for (const DecodePool::Id id : ids) {
                    const auto it = ranks.find(id);
                    keys.push_back(it == ranks.end() ? std::nullopt
                                                     : std::optional<ViewOrderKey>(ViewOrderKey{
                                                           ViewOrderKey::InView, 0, it->second}));
                }
                return keys;
            });
    }

    BoxRequest request(int file) const { return {paths_[std::size_t(file)], 98, 98, true}; }
    int fileWidth(int file) const { return 40 + 24 * file; }

    Inbox inbox;
    std::vector<DecodePool::Id> delivered;
    std::map<DecodePool::Id, int> widths;
    std::map<DecodePool::Id, long long> ranks; // none: held back
    int rankings = 0;                          // calls of the rank function

private:
    test::TempDir dir_;
    std::vector<std::string> paths_;
};

TEST_F(DecodePoolTest, AFreeWorkerTakesTheBestRankedRequestAndEachIsDeliveredOnce)
{
    auto pool = makePool(1);
    std::vector<DecodePool::Id> ids;
    for (int file = 0; file < 6; ++file) {
        ids.push_back(pool->request(request(file), 0));
        ranks[ids.back()] = 6 - file; // the last asked is the best
    }
    EXPECT_TRUE(delivered.empty()); // nothing starts before schedule()
    pool->schedule();
    // The ranks change while the first decode runs: the rest follow the new ones.
    ranks[ids[2]] = -1;
    ASSERT_TRUE(inbox.runUntil([&] { return pool->idle(); }));

    EXPECT_EQ(delivered,
              (std::vector<DecodePool::Id>{ids[5], ids[2], ids[4], ids[3], ids[1], ids[0]}));
    for (int file = 0; file < 6; ++file)
        EXPECT_EQ(widths[ids[file]], fileWidth(file));
}

TEST_F(DecodePoolTest, AHeldBackRequestWaitsUntilItIsRanked)
{
    auto pool = makePool(2);
    const DecodePool::Id held = pool->request(request(0), 0);
    const DecodePool::Id ranked = pool->request(request(1), 0);
    ranks[ranked] = 0;
    pool->schedule();
    ASSERT_TRUE(inbox.runUntil([&] { return delivered.size() == 1; }));
    EXPECT_EQ(delivered[0], ranked);
    EXPECT_TRUE(pool->isPending(held));
    EXPECT_FALSE(pool->idle());
    EXPECT_EQ(pool->running(), 0);

    ranks[held] = 0; // shown again
    pool->schedule();
    ASSERT_TRUE(inbox.runUntil([&] { return pool->idle(); }));
    EXPECT_EQ(delivered, (std::vector<DecodePool::Id>{ranked, held}));
}

// Thousands may wait: every worker that is free is served by one ranking of them, best first.
TEST_F(DecodePoolTest, OneRankingServesEveryFreeWorker)
{
    auto pool = makePool(3);
    std::vector<DecodePool::Id> ids;
    for (int file = 0; file < 5; ++file) {
        ids.push_back(pool->request(request(file), 0));
        ranks[ids.back()] = 5 - file;
    }
    pool->schedule();
    EXPECT_EQ(rankings, 1);
    EXPECT_EQ(pool->running(), 3);
    // The worst two are held back from now on: delivered, they would have been started then.
    ranks.erase(ids[0]);
    ranks.erase(ids[1]);
    ASSERT_TRUE(inbox.runUntil([&] { return delivered.size() == 3 && pool->running() == 0; }));
    std::ranges::sort(delivered);
    EXPECT_EQ(delivered, (std::vector<DecodePool::Id>{ids[2], ids[3], ids[4]}));
}

TEST_F(DecodePoolTest, TheMemoryBudgetKeepsLargeDecodesApartAndNothingOvertakesTheBest)
{
    auto pool = makePool(2, 100);
    const DecodePool::Id large1 = pool->request(request(0), 60);
    const DecodePool::Id large2 = pool->request(request(1), 60);
    const DecodePool::Id small = pool->request(request(2), 10);
    ranks = {{large1, 0}, {large2, 1}, {small, 2}};
    pool->schedule();
    // The second large one would pass the budget beside the first; the small one waits behind.
    EXPECT_EQ(pool->running(), 1);
    // Once the first has ended, the second large one and the small one fit together.
    ASSERT_TRUE(inbox.runUntil([&] { return delivered.size() == 1 && pool->running() == 2; }));
    ASSERT_TRUE(inbox.runUntil([&] { return pool->idle(); }));
    EXPECT_EQ(delivered[0], large1);

    // One request over the whole budget still runs, alone.
    const DecodePool::Id huge = pool->request(request(3), 1000);
    ranks[huge] = 0;
    pool->schedule();
    ASSERT_TRUE(inbox.runUntil([&] { return pool->idle(); }));
    EXPECT_EQ(delivered.back(), huge);
}

// Drops come at random moments against two workers, many times over, with the pool itself
// going now and then while decodes run: what was dropped never arrives, everything else arrives
// once, and nothing touches freed memory (the sanitizer run checks that).
TEST_F(DecodePoolTest, DropsWhileDecodesArePendingDeliverNothingStale)
{
    std::mt19937 random(12);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        auto pool = makePool(2);
        delivered.clear();
        ranks.clear();
        std::set<DecodePool::Id> wanted;
        std::set<DecodePool::Id> dropped;
        for (int file = 0; file < 6; ++file) {
            const DecodePool::Id id = pool->request(request(file), 0);
            ranks[id] = file;
            wanted.insert(id);
        }
        pool->schedule();
        // Let some decodes come in first, now and then.
        const std::size_t before = random() % 3;
        ASSERT_TRUE(inbox.runUntil([&] { return delivered.size() >= before; }));
        const int action = static_cast<int>(random() % 4);
        if (action == 0) {
            pool->dropAll();
            dropped = wanted;
        } else if (action == 1) {
            // The pool goes with decodes under way, as with a closed window.
            pool.reset();
            const std::size_t seen = delivered.size();
            inbox.runLeftovers();
            EXPECT_EQ(delivered.size(), seen);
            continue;
        } else {
            for (const DecodePool::Id id : wanted) {
                if (random() % 2) {
                    pool->drop(id);
                    dropped.insert(id);
                }
            }
        }
        ASSERT_TRUE(inbox.runUntil([&] { return pool->idle(); }));
        const std::multiset<DecodePool::Id> got(delivered.begin(), delivered.end());
        for (const DecodePool::Id id : wanted) {
            const bool deliveredBeforeTheDrop =
                std::find(delivered.begin(), delivered.begin() + long(before), id) !=
                delivered.begin() + long(before);
            if (dropped.count(id) && !deliveredBeforeTheDrop)
                EXPECT_EQ(got.count(id), 0u) << "dropped " << id;
            else
                EXPECT_EQ(got.count(id), 1u) << "wanted " << id;
        }
    }
}

} // namespace
} // namespace quorvant
