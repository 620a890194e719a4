// SPDX-License-Identifier: GPL-3.0-or-later
#include "folder_listing.h"

#include "base/error.h"

#include <algorithm>
#include <iterator>

#include <sys/stat.h>

namespace quorvant {

namespace {

bool isFolder(const std::string &path)
{
    struct stat st;
    // stat follows links; a path it cannot read counts as no folder and is offered as itself.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

FolderListing::FolderListing(QObject *parent) : QObject(parent) {}

FolderListing::~FolderListing()
{
    // The worker calls offer on this object, so it must be joined before any member is destroyed.
    stop();
}

void FolderListing::stop()
{
    // Raised first: calls the old worker has already queued carry the old number and are dropped.
    // For example, a worker of generation 3 posts finished; stop makes it 4, and the posted call
    // sees 3 != 4 and returns.
    ++generation_;
    listing_ = false;
    if (worker_.joinable()) {
        worker_.request_stop();
        // After the join the old worker can append nothing more, so the clearing below is final.
        worker_.join();
    }
    std::lock_guard lock(mutex_);
    pending_.clear();
    taken_ = 0;
}

void FolderListing::start(std::vector<std::string> items)
{
    stop();
    listing_ = true;
    // generation_ is read here, after stop() has raised it, so the new worker carries the new
    // number.
    worker_ = std::jthread(
        [this, items = std::move(items), generation = generation_](std::stop_token stop) mutable {
            work(std::move(items), generation, std::move(stop));
        });
}

std::vector<FoundPicture> FolderListing::take(std::size_t most)
{
    std::lock_guard lock(mutex_);
    // Example: 40 waiting, taken_ 32, most 32 gives count 8; taken_ then reaches 40 and the vector
    // is emptied.
    const std::size_t count = std::min(most, pending_.size() - taken_);
    std::vector<FoundPicture> taken(std::make_move_iterator(pending_.begin() + taken_),
                                    std::make_move_iterator(pending_.begin() + taken_ + count));
    taken_ += count;
    // Emptying the vector only once everything is taken keeps the indexes valid, and lets the next
    // offer see it empty and post a new found().
    if (taken_ == pending_.size()) {
        pending_.clear();
        taken_ = 0;
    }
    return taken;
}

bool FolderListing::hasFound() const
{
    std::lock_guard lock(mutex_);
    return taken_ < pending_.size();
}

void FolderListing::offer(FoundPicture picture, unsigned generation)
{
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        // Decided under the lock: only the change from empty to not empty posts a call.
        first = pending_.empty();
        pending_.push_back(std::move(picture));
    }
    if (first) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                // Compared on the GUI thread, which owns generation_.
                if (generation == generation_)
                    emit found();
            },
            Qt::QueuedConnection);
    }
}

void FolderListing::work(std::vector<std::string> items, unsigned generation, std::stop_token stop)
{
    class Offer : public PictureWalkObserver
    {
    public:
        Offer(FolderListing &listing, unsigned generation) : listing_(listing), gen_(generation) {}
        void found(FoundPicture picture) override { listing_.offer(std::move(picture), gen_); }
        void unreadable(const std::string &path, const std::string &reason) override
        {
            troubles.push_back(path + ": " + reason);
        }
        std::vector<std::string> troubles;

    private:
        FolderListing &listing_;
        unsigned gen_;
    };

    Offer offer(*this, generation);
    for (std::string &item : items) {
        // Checked between items; inside a folder, walkPictures is given the token.
        if (stop.stop_requested())
            return;
        // Anything that is not a folder is offered as itself, with no subfolder.
        if (!isFolder(item)) {
            offer.found({std::move(item), {}});
            continue;
        }
        try {
            walkPictures(item, offer, stop);
        } catch (const Error &e) {
            // A folder that fails is reported and the walk goes on to the next item.
            offer.unreadable(item, e.what());
        }
    }
    // Queued after every found() this worker posted. A stopped worker returns above and posts
    // nothing.
    QMetaObject::invokeMethod(
        this,
        [this, generation, troubles = std::move(offer.troubles)] {
            if (generation != generation_)
                return;
            // Cleared here on the GUI thread, which owns listing_, and only for the current
            // generation.
            listing_ = false;
            emit finished(troubles);
        },
        Qt::QueuedConnection);
}

} // namespace quorvant
