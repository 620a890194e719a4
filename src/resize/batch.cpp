// SPDX-License-Identifier: GPL-3.0-or-later
#include "batch.h"

#include "base/error.h"
#include "output_file.h"
#include "output_names.h"
#include "output_plan.h"
#include "picture_names.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace quorvant {

void BatchObserver::fileStarting(std::size_t, const std::string &) {}
void BatchObserver::fileWarning(std::size_t, const std::string &) {}
void BatchObserver::fileWritten(std::size_t, const std::string &) {}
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

PhotoFailure describe(std::size_t index, std::string source, const std::exception_ptr &failure)
{
    PhotoFailure photo{index, std::move(source), {}, {}};
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        photo.message = kOutOfResourcesMessage;
    } catch (const Error &e) {
        photo.message = e.what();
        photo.detail = e.detail();
    } catch (const std::exception &e) {
        photo.message = e.what();
    }
    return photo;
}

RunOutcome failedRun(PhotoFailure failure)
{
    RunOutcome outcome;
    outcome.ending = RunOutcome::Ending::Failed;
    outcome.failure = failure;
    outcome.failures.push_back(std::move(failure));
    return outcome;
}

} // namespace

std::string outputPathFor(const std::string &source, const std::string &folderPath)
{
    return outputPathFor(source, folderPath, outputFileName(fileNameOf(source)));
}

std::string outputPathFor(const std::string &source, const std::string &folderPath,
                          const std::string &name)
{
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

// The folders a run made for its outputs, so that a run that ends early leaves none of them
// empty. Guarded by its mutex: jobs make folders on several threads at once.
class MadeFolders
{
public:
    void add(std::vector<std::string> folders)
    {
        std::lock_guard lock(mutex_);
        made_.insert(made_.end(), folders.begin(), folders.end());
    }

    // Called once no job runs: only folders still empty go (rmdir refuses any other), the
    // innermost first.
    void removeEmpty()
    {
        std::lock_guard lock(mutex_);
        std::sort(made_.begin(), made_.end(), std::greater<>());
        for (const std::string &folder : made_)
            ::rmdir(folder.c_str());
        made_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::string> made_;
};

// What every file of a run shares.
struct RunPlan
{
    const RunRequest &request;
    const OutputPlan outputs;
    MadeFolders &madeFolders;

    const std::vector<std::string> &sources() const { return request.sources; }

    // Left alone: its output path was taken before the run began.
    bool taken(std::size_t i) const { return outputs.taken[i]; }

    PendingOutput resize(std::size_t i, std::stop_token stop) const
    {
        if (!request.subfolders.empty())
            madeFolders.add(makeSubfolders(request.folderPath, request.subfolders[i]));
        return resizeToPendingFile(request.sources[i], outputs.outputs[i], request.target,
                                   request.settings, std::move(stop));
    }

    // Puts the file under its name; false when it was dropped because something got there
    // while it was being made.
    bool publish(std::size_t i, PendingOutput &pending) const
    {
        switch (request.settings.existing) {
        case ExistingOutputs::Keep:
            return pending.file.publishNew();
        case ExistingOutputs::Number:
            publishNumbered(i, pending);
            return true;
        case ExistingOutputs::Replace:
            break;
        }
        pending.file.publish();
        return true;
    }

    // Something may have got to the planned name while the file was being made: it then takes
    // the next free number, never a name another output of the run is planned for.
    void publishNumbered(std::size_t i, PendingOutput &pending) const
    {
        if (pending.file.publishNewAs(outputs.outputs[i]))
            return;
        constexpr int kMostNumbers = 100000;
        for (int k = 1; k <= kMostNumbers; ++k) {
            const std::string candidate = numberedPath(outputs.wanted[i], k);
            if (std::ranges::find(outputs.outputs, candidate) == outputs.outputs.end() &&
                pending.file.publishNewAs(candidate))
                return;
        }
        throw Error("Cannot create file \"" + outputs.outputs[i] + "\". " +
                    systemErrorText(EEXIST));
    }

    // Tells the observer how the file at `i` ended, and counts it: `published` is the file put
    // under its name (which a number may have changed), none for a photo skipped.
    void tell(std::size_t i, PendingOutput *published, BatchObserver &observer,
              RunOutcome &outcome) const
    {
        if (!published) {
            ++outcome.skipped;
            outcome.skips.push_back({i, request.sources[i], outputs.outputs[i]});
            observer.fileSkipped(i, outputs.outputs[i]);
            return;
        }
        ++outcome.written;
        if (std::string warning = std::move(published->warning); !warning.empty()) {
            observer.fileWarning(i, warning);
            outcome.warnings.push_back({i, request.sources[i], std::move(warning)});
        }
        observer.fileWritten(i, published->file.path());
        observer.fileFinished(i);
    }

    // Records the failure of the file at `i`; true when the run ends with it.
    bool failed(RunOutcome &outcome, std::size_t i, const std::exception_ptr &why) const
    {
        PhotoFailure failure = describe(i, request.sources[i], why);
        if (outcome.ending != RunOutcome::Ending::Failed) {
            outcome.ending = RunOutcome::Ending::Failed;
            outcome.failure = failure;
        }
        outcome.failures.push_back(std::move(failure));
        return !request.settings.keepGoing;
    }
};

RunOutcome &stopped(RunOutcome &outcome)
{
    outcome.ending = RunOutcome::Ending::Stopped;
    return outcome;
}

RunOutcome runOneByOne(const RunPlan &plan, BatchObserver &observer, const std::stop_token &stop)
{
    RunOutcome outcome;
    for (std::size_t i = 0; i < plan.sources().size(); ++i) {
        if (stop.stop_requested())
            return stopped(outcome);
        observer.fileStarting(i, plan.sources()[i]);
        if (plan.taken(i)) {
            plan.tell(i, nullptr, observer, outcome);
            continue;
        }
        std::optional<PendingOutput> pending;
        try {
            pending.emplace(plan.resize(i, stop));
            if (!plan.publish(i, *pending))
                pending.reset();
        } catch (...) {
            // A stop may end the file in flight with an error of its own: that is no failure.
            if (stop.stop_requested())
                return stopped(outcome);
            if (plan.failed(outcome, i, std::current_exception()))
                return outcome;
            continue;
        }
        plan.tell(i, pending ? &*pending : nullptr, observer, outcome);
    }
    return outcome;
}

constexpr std::size_t kMostAhead = 64;
// Descriptors left for what a job opens besides its source and output, and for the process.
constexpr long kSpareDescriptors = 8;

long openDescriptors()
{
    long count = 0;
    if (DIR *fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++count;
        ::closedir(fds);
    }
    return count;
}

// How far past the commit point files may be started. Every file in flight holds its source and
// its output open, every file done and not yet committed its output: a run that ran ahead into
// the process's limit on open files would fail where the one-by-one run succeeds.
std::size_t lookAhead(int jobs)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMostAhead;
    const long room = static_cast<long>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) -
                      openDescriptors() - kSpareDescriptors - jobs;
    return static_cast<std::size_t>(std::clamp<long>(room, 1, kMostAhead));
}

// Several files resized at once, committed in list order by the thread that called run().
//
// Shared state: everything below `mutex_` is guarded by it: the slots of finished files, the
// stop sources of the files in flight, the next file to start, the commit point, the first
// failure and the stopped flag. A worker holds the lock only to take a file or hand one in,
// never while it resizes, so halt() never waits for a photo.
//
// How a stop travels: the run's stop token calls halt() (a stop callback), which sets stopped_
// and asks every file in flight to stop through its own stop source; that job's token reaches
// the codec's progress check, the file reader (every chunk), the budget wait and the encoder,
// so the file in flight ends within milliseconds. A failure stops only the files after it, in
// the same way (noteFailure). The commit loop wakes on `changed_`, sees the stop, and returns;
// run() then joins the workers and drops every pending output before it returns.
class ParallelRun
{
public:
    ParallelRun(const RunPlan &plan, int jobs)
        : plan_(plan), ahead_(lookAhead(jobs)), slots_(plan.sources().size()),
          keepGoing_(plan.request.settings.keepGoing)
    {
    }

    RunOutcome run(int jobs, BatchObserver &observer, const std::stop_token &stop)
    {
        const int threads =
            std::min<std::size_t>(static_cast<std::size_t>(jobs), plan_.sources().size());
        const std::stop_callback onStop(stop, [this] { halt(); });
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([this] { work(); });
        RunOutcome outcome = commitInOrder(observer, stop);
        if (outcome.ending != RunOutcome::Ending::Done) {
            halt();
            workers.clear(); // joins: no worker touches the disk after this
            slots_.clear();  // drops every pending output
        }
        return outcome;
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

    RunOutcome commitInOrder(BatchObserver &observer, const std::stop_token &stop)
    {
        RunOutcome outcome;
        for (std::size_t i = 0; i < plan_.sources().size(); ++i) {
            if (stop.stop_requested())
                return stopped(outcome);
            observer.fileStarting(i, plan_.sources()[i]);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return plan_.taken(i) || slots_[i].done || stopped_; });
            // Stopped while this file was in flight: it is dropped with the others.
            if (stop.stop_requested())
                return stopped(outcome);
            Slot slot = std::move(slots_[i]);
            lock.unlock();
            bool written = false;
            bool failed = false;
            try {
                if (slot.failure)
                    std::rethrow_exception(slot.failure);
                written = slot.pending && plan_.publish(i, *slot.pending);
            } catch (...) {
                if (plan_.failed(outcome, i, std::current_exception()))
                    return outcome;
                failed = true;
            }
            lock.lock();
            committed_ = i + 1;
            changed_.notify_all();
            lock.unlock();
            if (!failed)
                plan_.tell(i, written ? &*slot.pending : nullptr, observer, outcome);
        }
        return outcome;
    }

    // A failed file ends the work on every later one: none of them will be committed.
    void noteFailure(std::size_t index)
    {
        if (keepGoing_ || index >= firstFailure_)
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
                if (stopped_ || next_ >= plan_.sources().size())
                    return;
                i = next_++;
                // Keep within reach of the commit point: every pending output holds an open
                // file, and a slow first file must not let the others run a thousand ahead.
                changed_.wait(lock, [&] { return stopped_ || i < committed_ + ahead_; });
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
    const std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::map<std::size_t, std::stop_source> inFlight_; // files being resized, by index
    std::size_t next_ = 0;
    std::size_t committed_ = 0;
    std::size_t firstFailure_ = SIZE_MAX;
    bool stopped_ = false;
    const bool keepGoing_; // a failure stops no other file
};

// Every folder that outputs go into and that is there already: a run of this machine killed
// while it wrote there may have left temporaries behind.
void sweepOutputFolders(const RunPlan &plan)
{
    std::set<std::string> folders{plan.request.folderPath};
    for (const std::string &subfolder : plan.request.subfolders)
        folders.insert(outputFolderPath(plan.request.folderPath, subfolder));
    for (const std::string &folder : folders)
        sweepStaleTemporaries(folder, plan.sources());
}

RunOutcome runPlanned(const RunRequest &request, BatchObserver &observer,
                      const std::stop_token &stop)
{
    MadeFolders madeFolders;
    const RunPlan plan{
        request, planOutputs(request.sources, wantedOutputs(request), request.settings.existing),
        madeFolders};
    if (!request.sources.empty() && !stop.stop_requested())
        sweepOutputFolders(plan);
    const RunOutcome outcome =
        request.settings.jobs <= 1 || request.sources.size() <= 1
            ? runOneByOne(plan, observer, stop)
            : ParallelRun(plan, request.settings.jobs).run(request.settings.jobs, observer, stop);
    // A folder made for a photo that was never written (a failure, a stop, or a job that ran
    // ahead of them) goes again, so that the run leaves what the one-by-one run would.
    if (outcome.ending != RunOutcome::Ending::Done)
        madeFolders.removeEmpty();
    return outcome;
}

} // namespace

RunOutcome runResize(const RunRequest &request, BatchObserver *observer, std::stop_token stop)
{
    BatchObserver silent;
    try {
        return runPlanned(request, observer ? *observer : silent, stop);
    } catch (const OutputClash &clash) {
        return failedRun({0, clash.source, clash.what(), {}});
    } catch (...) {
        // Nothing a run does before its first photo may end it otherwise (a thread that cannot
        // be started, memory for the plan): that too is a failure the user is told of.
        return failedRun(describe(0, {}, std::current_exception()));
    }
}

} // namespace quorvant
