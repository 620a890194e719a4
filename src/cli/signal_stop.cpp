// SPDX-License-Identifier: GPL-3.0-or-later
#include "signal_stop.h"

#include "resize/output_file.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace quorvant::cli {

namespace {

// How long a stopped run may take to end by itself. A stop ends a JPEG's decode within
// milliseconds and a HEIF grid's between two tiles, but one call of libheif decodes a whole
// coded picture (1.5 s of processor time for 16 MP) and nothing interrupts it: past this the
// process ends itself, which leaves nothing behind, as outputs not yet in place are unnamed
// files or hidden temporaries that exitLeavingNoTemporary removes.
constexpr int kStopGraceMs = 500;

// A signal the tool was started with ignored stays ignored: a shell starts background jobs
// that way so that the terminal's Ctrl-C does not reach them.
sigset_t stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current = {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&set, signal);
    }
    return set;
}

} // namespace

SignalStop::SignalStop()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signals_ = ::signalfd(-1, &set, SFD_CLOEXEC);
    ended_ = ::eventfd(0, EFD_CLOEXEC);
    if (signals_ < 0 || ended_ < 0)
        return; // the signals stay blocked: they end nothing, which beats half a handler
    watcher_ = std::thread([this] {
        std::chrono::steady_clock::time_point deadline;
        for (;;) {
            pollfd fds[2] = {{signals_, POLLIN, 0}, {ended_, POLLIN, 0}};
            int timeout = -1;
            if (signal_.load() != 0) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                timeout = static_cast<int>(std::max<long long>(left.count(), 0));
            }
            const int ready = ::poll(fds, 2, timeout);
            if (ready == 0)
                exitLeavingNoTemporary(128 + signal_.load()); // the run did not end in time
            if (ready < 0)
                continue;
            if (fds[1].revents != 0)
                return;
            signalfd_siginfo info;
            if (::read(signals_, &info, sizeof info) != sizeof info)
                continue;
            const int got = static_cast<int>(info.ssi_signo);
            if (signal_.load() != 0)
                exitLeavingNoTemporary(128 + got); // asked twice: the user wants out now
            deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
            signal_ = got;
            source_.request_stop();
        }
    });
}

SignalStop::~SignalStop()
{
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(ended_, &one, sizeof one);
        watcher_.join();
    }
    if (signals_ >= 0)
        ::close(signals_);
    if (ended_ >= 0)
        ::close(ended_);
}

} // namespace quorvant::cli
