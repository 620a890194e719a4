// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile PNG files, built chunk by chunk: a picture that cannot fit the budget is refused at
// once.

#include "resize/error.h"
#include "resize/memory_budget.h"
#include "resize/png_reader.h"
#include "resize/resize_image.h"
#include "resize/source_file.h"

#include "hostile_png.h"
#include "metadata_fixture.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace quorvant {
namespace {

using test::Bytes;
using test::PngLayout;

// What the reader holds from its header on counts with what its decode needs: a picture that
// fits the budget alone but not beside the header's part is refused at once. It used to wait
// for room its own header kept taken, for ever.
TEST(HostilePng, APictureThatCannotFitBesideItsHeaderIsRefusedAtOnce)
{
    // 58.6 MiB held whole, in a budget of 64 MiB of which the header takes 9.
    const Bytes file = test::blankPng({.width = 4096, .height = 5000, .interlaced = true});
    test::TempDir dir;
    test::writeFile(dir.file("a.png"), file);
    MemoryBudget budget(64 << 20);
    ResizeSettings settings;
    settings.budget = &budget;
    std::stop_source deadline;
    std::jthread watchdog([&deadline](std::stop_token done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done.stop_requested() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        deadline.request_stop();
    });
    std::string outcome;
    try {
        resizePhoto(dir.file("a.png"), dir.file("out.jpg"), TargetRule::exact(10, 10), settings,
                    deadline.get_token());
    } catch (const Error &e) {
        outcome = e.what();
    }
    EXPECT_EQ(outcome, kOutOfResourcesMessage);
}

} // namespace
} // namespace quorvant
