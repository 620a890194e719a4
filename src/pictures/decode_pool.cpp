// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_pool.h"

#include <stop_token>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quorvant {

using StopFlag = std::stop_source;

struct DecodePool::Waiting
{
    Id id;
    BoxRequest request;
    std::size_t memory;
};

struct DecodePool::Running
{
    Id id;
    StopFlag stop;
    std::size_t memory;
    bool dropped = false; // still holds its worker until it has seen the stop
};

// The threads and the tasks handed to them. Only this is touched by more than one thread.
struct DecodePool::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool closing = false;
    std::vector<std::thread> threads;

    explicit Shared(int count)
    {
        threads.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this] { work(); });
    }

    ~Shared()
    {
        {
            const std::lock_guard lock(mutex);
            closing = true;
            tasks.clear(); // not begun: their requests were stopped with the rest
        }
        wake.notify_all();
        for (std::thread &thread : threads)
            thread.join();
    }

    void add(std::function<void()> task)
    {
        {
            const std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
        }
        wake.notify_one();
    }

    void work()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closing || !tasks.empty(); });
                if (closing)
                    return;
                task = std::move(tasks.front());
                tasks.pop_front();
            }
            task();
        }
    }
};

DecodePool::DecodePool(Settings settings, Post post, Deliver deliver, Rank rank)
    : settings_(settings), post_(std::move(post)), deliver_(std::move(deliver)),
      rank_(std::move(rank)), alive_(std::make_shared<bool>(true))
{
    settings_.workers = std::max(settings_.workers, 1);
    shared_ = std::make_unique<Shared>(settings_.workers);
}

DecodePool::~DecodePool()
{
    *alive_ = false;
    for (Running &running : running_)
        running.stop.request_stop();
    shared_.reset(); // waits for the workers
}

DecodePool::Id DecodePool::request(BoxRequest request, std::size_t memory)
{
    const Id id = nextId_++;
    waiting_.push_back({id, std::move(request), memory});
    return id;
}

void DecodePool::drop(Id id)
{
    std::erase_if(waiting_, [id](const Waiting &w) { return w.id == id; });
    for (Running &running : running_) {
        if (running.id == id) {
            running.dropped = true;
            running.stop.request_stop();
        }
    }
}

void DecodePool::dropAll()
{
    waiting_.clear();
    for (Running &running : running_) {
        running.dropped = true;
        running.stop.request_stop();
    }
}

bool DecodePool::idle() const
{
    return waiting_.empty() && running_.empty();
}

bool DecodePool::isPending(Id id) const
{
    return std::ranges::any_of(waiting_, [id](const Waiting &w) { return w.id == id; }) ||
           std::ranges::any_of(running_,
                               [id](const Running &r) { return r.id == id && !r.dropped; });
}

int DecodePool::running() const
{
    return static_cast<int>(running_.size());
}

int DecodePool::workers() const
{
    return settings_.workers;
}

void DecodePool::schedule()
{
    if (running_.size() >= static_cast<std::size_t>(settings_.workers) || waiting_.empty())
        return;
    // One ranking for every worker that is free: a folder's thousands of waiting pictures are
    // ranked once, not once per worker.
    std::vector<Id> ids;
    ids.reserve(waiting_.size());
    for (const Waiting &waiting : waiting_)
        ids.push_back(waiting.id);
    const std::vector<std::optional<ViewOrderKey>> keys = rank_(ids);
    std::vector<std::size_t> best;
    for (std::size_t i = 0; i < waiting_.size() && i < keys.size(); ++i) {
        if (keys[i])
            best.push_back(i);
    }
    // Among equal keys the earlier request goes first.
    std::ranges::stable_sort(
        best, [&keys](std::size_t a, std::size_t b) { return *keys[a] < *keys[b]; });

    std::size_t inUse = 0;
    for (const Running &running : running_)
        inUse += running.memory;
    std::vector<bool> started(waiting_.size(), false);
    bool any = false;
    for (const std::size_t i : best) {
        if (running_.size() >= static_cast<std::size_t>(settings_.workers))
            break;
        if (!running_.empty() && inUse + waiting_[i].memory > settings_.memoryBudget)
            break; // the best waits for room; nothing overtakes it
        inUse += waiting_[i].memory;
        started[i] = any = true;
        start(std::move(waiting_[i]));
    }
    if (!any)
        return;
    std::vector<Waiting> left;
    left.reserve(waiting_.size());
    for (std::size_t i = 0; i < waiting_.size(); ++i) {
        if (!started[i])
            left.push_back(std::move(waiting_[i]));
    }
    waiting_ = std::move(left);
}

void DecodePool::start(Waiting waiting)
{
    const StopFlag stop;
    running_.push_back({waiting.id, stop, waiting.memory});
    // The task holds copies only: the pool may be gone by the time its posts run, which `alive`
    // tells them.
    shared_->add([this, id = waiting.id, request = std::move(waiting.request), stop, post = post_,
                  alive = alive_] {
        BoxDecodeControl control;
        control.stop = stop.get_token();
        control.firstLook = [&](BoxDecode look) {
            post([this, id, alive, look = std::move(look)]() mutable {
                if (*alive)
                    firstLook(id, std::move(look));
            });
        };
        std::optional<BoxDecode> result = decodeForBox(request, control);
        post([this, id, alive, result = std::move(result)]() mutable {
            if (*alive)
                ended(id, std::move(result));
        });
    });
}

void DecodePool::firstLook(Id id, BoxDecode look)
{
    const auto running =
        std::ranges::find_if(running_, [id](const Running &r) { return r.id == id; });
    if (running != running_.end() && !running->dropped)
        deliver_(id, std::move(look));
}

void DecodePool::ended(Id id, std::optional<BoxDecode> result)
{
    const auto running =
        std::ranges::find_if(running_, [id](const Running &r) { return r.id == id; });
    if (running == running_.end())
        return;
    const bool dropped = running->dropped;
    running_.erase(running);
    // The worker is free before anyone hears of it, so what the delivery asks for can start.
    if (!dropped && result)
        deliver_(id, std::move(*result));
    scheduleSoon();
}

void DecodePool::scheduleSoon()
{
    // Decodes that end together are handed back together: one ranking of what waits serves
    // every worker they freed, rather than one for each, which with thousands waiting would
    // keep the owner's thread from its other work.
    if (schedulePosted_)
        return;
    schedulePosted_ = true;
    post_([this, alive = alive_] {
        if (!*alive)
            return;
        schedulePosted_ = false;
        schedule();
    });
}

} // namespace quorvant
