// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The held arrow's timer of a spin edit, fired by the test instead of the clock.

#include "sizing/widgets/repeat_timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvant::test {

class FakeRepeatTimer : public RepeatTimer
{
public:
    void start(int intervalMs) override
    {
        starts.push_back(intervalMs);
        running = true;
    }
    void stop() override { running = false; }
    // What the clock would do once the interval is up; only a running timer fires.
    void fire()
    {
        ASSERT_TRUE(running);
        onTimeout();
    }

    std::vector<int> starts; // the intervals it was started with, in turn
    bool running = false;
};

} // namespace quorvant::test
