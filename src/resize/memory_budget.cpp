// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_budget.h"

#include "base/error.h"

#include <algorithm>

#include <unistd.h>

namespace quorvant {

namespace {

constexpr std::size_t kDefaultLimit = std::size_t{1} << 30;

std::size_t defaultLimit()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kDefaultLimit;
    const std::size_t half =
        static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize);
    return std::min(kDefaultLimit, half);
}

} // namespace

MemoryBudget &MemoryBudget::process()
{
    static MemoryBudget budget(defaultLimit());
    return budget;
}

void MemoryBudget::acquire(std::size_t bytes, const std::stop_token &stop)
{
    // Checked before locking: a request larger than the whole limit could never fit, and left
    // queued it would block everyone behind it for good.
    if (bytes > limit_)
        throw Error(kOutOfResourcesMessage);
    std::unique_lock lock(mutex_);
    // The request goes to the back of the queue and is granted only at the front and only when it
    // fits, so smaller later requests never overtake a large waiting one.
    const auto self = queue_.insert(queue_.end(), bytes);
    const bool granted = changed_.wait(
        lock, stop, [&] { return queue_.begin() == self && used_ + bytes <= limit_; });
    // Erased whether granted or stopped, so a stopped request leaves no entry blocking the queue.
    queue_.erase(self);
    // The next in line may fit now, or may have been waiting only for this one to go.
    changed_.notify_all();
    if (!granted)
        throw StopRequested();
    used_ += bytes;
    peak_ = std::max(peak_, used_);
}

void MemoryBudget::release(std::size_t bytes)
{
    {
        std::lock_guard lock(mutex_);
        // Clamped at zero: releasing more than is held leaves used_ at 0 rather than wrapping
        // round.
        used_ -= std::min(bytes, used_);
    }
    changed_.notify_all();
}

std::size_t MemoryBudget::inUse() const
{
    std::lock_guard lock(mutex_);
    return used_;
}

std::size_t MemoryBudget::peak() const
{
    std::lock_guard lock(mutex_);
    return peak_;
}

std::size_t MemoryBudget::waiting() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

} // namespace quorvant
