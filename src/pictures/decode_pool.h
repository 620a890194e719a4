// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "box_decode.h"
#include "view_order.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvant {

// Decodes pictures for their boxes on a pool of worker threads. Everything but the decoding runs
// on one thread, the owner's (the GUI thread in the window): requests, drops, ranking and
// delivery. A worker hands its result back through `post`, which must run the function it is
// given later on the owner's thread (a queued call in the window); the pool never calls its
// owner from a worker.
//
// Requests wait here, and a free worker gets the best ranked one only then, so the ranks are
// asked as late as possible (the user may have scrolled meanwhile) and never more decodes are
// under way than there are workers. A memory budget keeps large decodes from running side by
// side: the best ranked request waits for room rather than run beside others past the budget.
// So the memory and the open files of decoding stay bounded, however many pictures wait.
class DecodePool
{
public:
    using Id = std::uint64_t;
    // Hands a function to the owner's thread, to run there later. Called from the workers, and
    // from the owner to do something after what is queued.
    using Post = std::function<void(std::function<void()>)>;
    // Receives a decode's outcome on the owner's thread, after any first look of it.
    using Deliver = std::function<void(Id, BoxDecode)>;
    // Ranks the waiting requests when a worker is free, all in one call (one key for each id,
    // in their order): the lowest goes first; nothing holds one back for now.
    using Rank = std::function<std::vector<std::optional<ViewOrderKey>>(const std::vector<Id> &)>;

    struct Settings
    {
        int workers = 1;
        // Bytes that the decodes under way may be estimated to take together; one decode
        // alone may always take more.
        std::size_t memoryBudget = SIZE_MAX;
    };

    DecodePool(Settings settings, Post post, Deliver deliver, Rank rank);
    // Stops every decode and waits for the workers; nothing is delivered afterwards, also not
    // what was posted before and has not run yet.
    ~DecodePool();
    DecodePool(const DecodePool &) = delete;
    DecodePool &operator=(const DecodePool &) = delete;

    // Queues a decode, estimated to take `memory` bytes while it runs. It is delivered unless
    // dropped first. The workers start on it at the next schedule().
    Id request(BoxRequest request, std::size_t memory);
    // Never delivers the request; a decode under way is told to stop.
    void drop(Id id);
    void dropAll();
    // Hands waiting requests to free workers, by their ranks as they are now.
    void schedule();

    // Nothing waits and nothing is under way (a stopped decode counts until it has ended).
    bool idle() const;
    bool isPending(Id id) const;
    // Decodes handed to workers and not yet ended, stopped ones included.
    int running() const;
    int workers() const;

private:
    struct Shared;
    struct Waiting;
    struct Running;

    void start(Waiting waiting);
    void ended(Id id, std::optional<BoxDecode> result);
    // schedule() once the owner's thread has handled what is queued for it.
    void scheduleSoon();
    void firstLook(Id id, BoxDecode look);

    Settings settings_;
    Post post_;
    Deliver deliver_;
    Rank rank_;
    Id nextId_ = 1;
    std::vector<Waiting> waiting_;
    std::vector<Running> running_;
    std::shared_ptr<bool> alive_;
    bool schedulePosted_ = false;
    std::unique_ptr<Shared> shared_; // the workers and their task list
};

} // namespace quorvant
