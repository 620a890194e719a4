#include "batch.h"

#include "output_file.h"
#include "output_plan.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace quorvant {

void BatchObserver::fileStarting(std::size_t, const std::string &) {}
void BatchObserver::fileWarning(std::size_t, const std::string &) {}
void BatchObserver::fileFinished(std::size_t) {}
void BatchObserver::fileSkipped(std::size_t, const std::string &) {}

std::string destinationFolderPath(const std::string &chosenFolder)
{
    if (!chosenFolder.empty() && chosenFolder.back() == '/')
        return chosenFolder;
    return chosenFolder + "/";
}

std::string fileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

bool sameFile(const std::string &a, const std::string &b)
{
    const auto id = identityOf(a);
    return id && id == identityOf(b);
}

std::string describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return kOutOfResourcesMessage;
    } catch (const std::exception &e) {
        return e.what();
    }
}

} // namespace

std::string outputPathFor(const std::string &source, const std::string &folderPath)
{
    const std::string name = fileNameOf(source);
    const std::string output = folderPath + name;
    if (output == source || sameFile(output, source))
        return folderPath + "Copy " + name;
    return output;
}

int gaugePercent(long long progress, long long minimum, long long maximum)
{
    if (maximum == minimum)
        return 0;
    return static_cast<int>(100 * (progress - minimum) / (maximum - minimum));
}

namespace {

// What every file of a run shares.
struct RunPlan
{
    const std::vector<std::string> &sources;
    const OutputPlan outputs;
    const TargetSizeFor &targetSize;
    const BatchOptions &options;

    // Left alone: its output path was taken before the run began.
    bool taken(std::size_t i) const { return outputs.taken[i]; }

    PendingOutput resize(std::size_t i, std::stop_token stop) const
    {
        return resizeToPendingFile(sources[i], outputs.outputs[i], targetSize,
                                   {.budget = options.budget,
                                    .stop = std::move(stop),
                                    .strict = options.strict,
                                    .quality = options.quality,
                                    .metadata = options.metadata,
                                    .ignoreOrientation = options.ignoreOrientation});
    }

    // Puts the file under its name; false when it was dropped because something got there
    // while it was being made.
    bool publish(PendingOutput &pending) const
    {
        if (options.noClobber)
            return pending.file.publishNew();
        pending.file.publish();
        return true;
    }

    // Tells the observer how the file at `i` ended, and counts it.
    void tell(std::size_t i, bool written, const std::string &warning, BatchObserver &observer,
              BatchResult &result) const
    {
        if (!written) {
            ++result.skipped;
            observer.fileSkipped(i, outputs.outputs[i]);
            return;
        }
        ++result.written;
        if (!warning.empty())
            observer.fileWarning(i, warning);
        observer.fileFinished(i);
    }
};

BatchResult runOneByOne(const RunPlan &plan, BatchObserver &observer, const std::stop_token &stop)
{
    BatchResult result;
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        if (stop.stop_requested())
            throw BatchStopped(i);
        observer.fileStarting(i, plan.sources[i]);
        if (plan.taken(i)) {
            plan.tell(i, false, {}, observer, result);
            continue;
        }
        std::string warning;
        bool written = false;
        try {
            PendingOutput pending = plan.resize(i, stop);
            written = plan.publish(pending);
            warning = std::move(pending.warning);
        } catch (...) {
            // A stop may end the file in flight with an error of its own: that is no failure.
            if (stop.stop_requested())
                throw BatchStopped(i);
            throw BatchFailure(i, plan.sources[i], describe(std::current_exception()));
        }
        plan.tell(i, written, warning, observer, result);
    }
    return result;
}

constexpr std::size_t kWindow = 64;

class ParallelRun
{
public:
    explicit ParallelRun(const RunPlan &plan) : plan_(plan), slots_(plan.sources.size()) {}

    BatchResult run(int jobs, BatchObserver &observer, const std::stop_token &stop)
    {
        const int threads =
            std::min<std::size_t>(static_cast<std::size_t>(jobs), plan_.sources.size());
        // Wakes the commit loop and the waiting workers, and ends the decodes in flight, as soon
        // as a stop is requested.
        const std::stop_callback onStop(stop, [this] { halt(); });
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([this] { work(); });
        try {
            return commitInOrder(observer, stop);
        } catch (...) {
            halt();
            workers.clear(); // joins: no worker touches the disk after this
            slots_.clear();  // drops every pending output
            throw;
        }
    }

private:
    struct Slot
    {
        bool done = false;
        std::optional<PendingOutput> pending;
        std::exception_ptr failure;
    };

    void halt()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (auto &[index, jobStop] : inFlight_)
            jobStop.request_stop();
        changed_.notify_all();
    }

    BatchResult commitInOrder(BatchObserver &observer, const std::stop_token &stop)
    {
        BatchResult result;
        for (std::size_t i = 0; i < plan_.sources.size(); ++i) {
            if (stop.stop_requested())
                throw BatchStopped(i);
            observer.fileStarting(i, plan_.sources[i]);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return plan_.taken(i) || slots_[i].done || stopped_; });
            // Stopped while this file was in flight: it is dropped with the others.
            if (stop.stop_requested())
                throw BatchStopped(i);
            Slot slot = std::move(slots_[i]);
            lock.unlock();
            bool written = false;
            try {
                if (slot.failure)
                    std::rethrow_exception(slot.failure);
                written = slot.pending && plan_.publish(*slot.pending);
            } catch (...) {
                throw BatchFailure(i, plan_.sources[i], describe(std::current_exception()));
            }
            lock.lock();
            committed_ = i + 1;
            changed_.notify_all();
            lock.unlock();
            plan_.tell(i, written, written ? slot.pending->warning : std::string(), observer,
                       result);
        }
        return result;
    }

    // A failed file ends the work on every later one: none of them will be committed.
    void noteFailure(std::size_t index)
    {
        if (index >= firstFailure_)
            return;
        firstFailure_ = index;
        for (auto &[later, jobStop] : inFlight_) {
            if (later > index)
                jobStop.request_stop();
        }
    }

    void work()
    {
        for (;;) {
            std::size_t i;
            std::stop_source jobStop;
            {
                std::unique_lock lock(mutex_);
                if (stopped_ || next_ >= plan_.sources.size())
                    return;
                i = next_++;
                // Keep within a window of the commit point: every pending output holds an open
                // file, and a slow first file must not let the others run a thousand ahead.
                changed_.wait(lock, [&] { return stopped_ || i < committed_ + kWindow; });
                if (stopped_)
                    return;
                if (i > firstFailure_ || plan_.taken(i))
                    continue; // never committed: not worth starting
                inFlight_.emplace(i, jobStop);
            }
            Slot result;
            try {
                result.pending.emplace(plan_.resize(i, jobStop.get_token()));
            } catch (...) {
                result.failure = std::current_exception();
            }
            result.done = true;
            std::lock_guard lock(mutex_);
            inFlight_.erase(i);
            if (result.failure)
                noteFailure(i);
            if (!stopped_)
                slots_[i] = std::move(result);
            changed_.notify_all();
        }
    }

    const RunPlan &plan_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::map<std::size_t, std::stop_source> inFlight_; // files being resized, by index
    std::size_t next_ = 0;
    std::size_t committed_ = 0;
    std::size_t firstFailure_ = SIZE_MAX;
    bool stopped_ = false;
};

} // namespace

BatchResult runBatch(const std::vector<std::string> &sources, const std::string &folderPath,
                     const TargetSizeFor &targetSize, int jobs, BatchObserver *observer,
                     std::stop_token stop, const BatchOptions &options)
{
    BatchObserver silent;
    BatchObserver &told = observer ? *observer : silent;
    const RunPlan plan{sources, planOutputs(sources, folderPath, options.noClobber), targetSize,
                       options};
    if (!sources.empty() && !stop.stop_requested())
        sweepStaleTemporaries(folderPath, sources);
    if (jobs <= 1 || sources.size() <= 1)
        return runOneByOne(plan, told, stop);
    return ParallelRun(plan).run(jobs, told, stop);
}

} // namespace quorvant
