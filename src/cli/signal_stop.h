// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <stop_token>
#include <thread>

namespace quorvant::cli {

// Turns SIGINT, SIGTERM and SIGHUP into a stop request that a run can honour between its
// steps, so that it ends with only complete outputs and no temporary left behind. The signals
// are taken by a thread of this object's own rather than by a handler: a handler may not take
// the locks that stopping a run needs. A second signal ends the process at once, and so does
// the first when the run has not ended half a second later (a library call that nothing
// interrupts): either way with 128 + the signal, and no temporary left.
class SignalStop
{
public:
    // Blocks the three signals in the calling thread and in every thread it starts from now on:
    // make this before any other thread.
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop &) = delete;
    SignalStop &operator=(const SignalStop &) = delete;

    std::stop_token token() const { return source_.get_token(); }
    // The signal that asked to stop; 0 while none came.
    int signal() const { return signal_.load(); }

private:
    std::stop_source source_;
    std::atomic<int> signal_{0};
    int signals_ = -1; // signalfd of the three signals
    int ended_ = -1;   // eventfd that tells the watcher to go
    std::thread watcher_;
};

} // namespace quorvant::cli
