// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>

namespace quorvant {

// The timer behind a held arrow button. The widgets use a QTimer; tests install one they fire
// themselves, so the auto-repeat can be checked without waiting on the clock.
class RepeatTimer
{
public:
    virtual ~RepeatTimer() = default;
    // (Re)starts the timer: `onTimeout` runs every `intervalMs` until stop().
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;

    std::function<void()> onTimeout;
};

std::unique_ptr<RepeatTimer> makeQtRepeatTimer();

} // namespace quorvant
