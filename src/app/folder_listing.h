// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resize/picture_walk.h"

#include <QObject>

#include <cstddef>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace quorvant {

// Lists the pictures of dropped or chosen items on a worker thread, so that a folder of
// thousands of photos never holds up the window: what is found waits here until the GUI thread
// takes it, a little at a time.
//
// Shared state: `pending_`, guarded by `mutex_`, is the only thing both threads touch; the
// worker appends to it, the GUI thread takes from it. The worker tells the GUI thread of new
// pictures with a queued call, posted only when it finds `pending_` empty, so a fast walk posts
// a few calls, not one per photo. Every other member belongs to the GUI thread.
//
// How a stop travels: start() and stop() ask the worker's walk to stop (it looks between
// entries) and wait for it, and raise the generation, so that calls the old worker posted and
// that arrive later are dropped. Destroying the listing stops it the same way.
class FolderListing : public QObject
{
    Q_OBJECT

public:
    explicit FolderListing(QObject *parent = nullptr);
    ~FolderListing() override;

    // Lists `items` in order, in place of any listing under way: a folder stands for the
    // pictures under it (walkPictures, with their subfolders), anything else for itself.
    void start(std::vector<std::string> items);
    void stop();
    bool isListing() const { return listing_; }

    // Hands over up to `most` of the pictures found since the last call, in order.
    std::vector<FoundPicture> take(std::size_t most);
    // Whether any are waiting.
    bool hasFound() const;

signals:
    // Pictures are waiting to be taken.
    void found();
    // The listing is complete: every picture found has been offered. `unreadable` names what
    // could not be listed or read, each as "<path>: <reason>".
    void finished(const std::vector<std::string> &unreadable);

private:
    void work(std::vector<std::string> items, unsigned generation, std::stop_token stop);
    void offer(FoundPicture picture, unsigned generation);

    mutable std::mutex mutex_;
    std::vector<FoundPicture> pending_;
    std::size_t taken_ = 0; // the first of pending_ not yet taken

    unsigned generation_ = 0;
    bool listing_ = false;
    std::jthread worker_;
};

} // namespace quorvant
