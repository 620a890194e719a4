// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <mutex>
#include <stop_token>

namespace quorvant {

// The memory that decodes (and the encodes beside them) may hold at once, shared by every
// thread that uses it. A job asks for what its photo needs before anything large is allocated
// and waits, in the order of asking, until that much is free: several jobs never add up to more
// than the limit, and a photo that alone needs more is refused at once.
class MemoryBudget
{
public:
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}
    MemoryBudget(const MemoryBudget &) = delete;
    MemoryBudget &operator=(const MemoryBudget &) = delete;

    // The budget of this process: 1 GiB, or half the machine's memory where that is less.
    static MemoryBudget &process();

    // Takes `bytes`, waiting for room. Throws Error("Out of system resources") at once when
    // they exceed the whole limit, and StopRequested when `stop` asks while waiting.
    void acquire(std::size_t bytes, const std::stop_token &stop);
    void release(std::size_t bytes);

    std::size_t limit() const { return limit_; }
    std::size_t inUse() const;
    // The most ever held at once since the budget was made.
    std::size_t peak() const;
    // How many jobs are waiting for room now.
    std::size_t waiting() const;

private:
    const std::size_t limit_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::list<std::size_t> queue_; // the requests waiting, first asked first
    std::size_t used_ = 0;
    std::size_t peak_ = 0;
};

} // namespace quorvant
