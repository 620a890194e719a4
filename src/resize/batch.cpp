#include "batch.h"

#include "output_file.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <sys/stat.h>

namespace quorvant {

void BatchObserver::fileStarting(std::size_t, const std::string &) {}
void BatchObserver::fileFinished(std::size_t) {}

std::string DestinationFolderPath(const std::string &chosenFolder)
{
    if (!chosenFolder.empty() && chosenFolder.back() == '/')
        return chosenFolder;
    return chosenFolder + "/";
}

std::string FileNameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

bool sameFile(const std::string &a, const std::string &b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string realPathOr(const std::string &path, const std::string &fallback)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return fallback;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// The directory entry a path names: its folder resolved, its last name as written. Renaming a
// file over that entry is what replaces it.
std::string entryKey(const std::string &path)
{
    const auto slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const std::string resolved = realPathOr(folder, folder);
    return (resolved == "/" ? "" : resolved) + "/" + FileNameOf(path);
}

std::string describe(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc &) {
        return "Out of system resources";
    } catch (const std::exception &e) {
        return e.what();
    }
}

} // namespace

std::string OutputPathFor(const std::string &source, const std::string &folderPath)
{
    const std::string name = FileNameOf(source);
    const std::string output = folderPath + name;
    if (output == source || sameFile(output, source))
        return folderPath + "Copy " + name;
    return output;
}

int GaugePercent(long long progress, long long minimum, long long maximum)
{
    if (maximum == minimum)
        return 0;
    return static_cast<int>(100 * (progress - minimum) / (maximum - minimum));
}

namespace {

void runOneByOne(const std::vector<std::string> &sources, const std::string &folderPath,
                 const TargetSizeFor &targetSize, BatchObserver &observer,
                 const std::stop_token &stop)
{
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (stop.stop_requested())
            throw BatchStopped(i);
        observer.fileStarting(i, sources[i]);
        try {
            ResizeImage(sources[i], OutputPathFor(sources[i], folderPath), targetSize);
        } catch (...) {
            // A stop may end the file in flight with an error of its own: that is no failure.
            if (stop.stop_requested())
                throw BatchStopped(i);
            throw BatchFailure(i, sources[i], describe(std::current_exception()));
        }
        observer.fileFinished(i);
    }
}

// For each file, how many files must be committed before it may be read: an earlier output can
// replace the very entry a later source is read from, and the one-by-one run would then read
// the new file. Both names an output can take are counted; erring on the safe side only waits.
std::vector<std::size_t> readAfter(const std::vector<std::string> &sources,
                                   const std::string &folderPath)
{
    std::vector<std::string> sourceEntries, sourceTargets;
    for (const std::string &s : sources) {
        sourceEntries.push_back(entryKey(s));
        sourceTargets.push_back(realPathOr(s, sourceEntries.back()));
    }
    std::vector<std::size_t> after(sources.size(), 0);
    for (std::size_t j = 0; j < sources.size(); ++j) {
        const std::string name = FileNameOf(sources[j]);
        const std::string outputs[] = {entryKey(folderPath + name),
                                       entryKey(folderPath + "Copy " + name)};
        for (std::size_t i = j + 1; i < sources.size(); ++i) {
            for (const std::string &out : outputs) {
                if (out == sourceEntries[i] || out == sourceTargets[i])
                    after[i] = std::max(after[i], j + 1);
            }
        }
    }
    return after;
}

constexpr std::size_t kWindow = 64;

class ParallelRun
{
public:
    ParallelRun(const std::vector<std::string> &sources, const std::string &folderPath,
                const TargetSizeFor &targetSize)
        : sources_(sources), folderPath_(folderPath), targetSize_(targetSize),
          readAfter_(readAfter(sources, folderPath)), slots_(sources.size())
    {
    }

    void run(int jobs, BatchObserver &observer, const std::stop_token &stop)
    {
        const int threads = std::min<std::size_t>(static_cast<std::size_t>(jobs), sources_.size());
        // Wakes the commit loop and the waiting workers as soon as a stop is requested.
        const std::stop_callback onStop(stop, [this] { halt(); });
        std::vector<std::jthread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([this] { work(); });
        try {
            commitInOrder(observer, stop);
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
        std::optional<OutputFile> file;
        std::exception_ptr failure;
    };

    void halt()
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }

    void commitInOrder(BatchObserver &observer, const std::stop_token &stop)
    {
        for (std::size_t i = 0; i < sources_.size(); ++i) {
            if (stop.stop_requested())
                throw BatchStopped(i);
            observer.fileStarting(i, sources_[i]);
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return slots_[i].done || stopped_; });
            // Stopped while this file was in flight: it is dropped with the others.
            if (stop.stop_requested())
                throw BatchStopped(i);
            Slot slot = std::move(slots_[i]);
            lock.unlock();
            try {
                if (slot.failure)
                    std::rethrow_exception(slot.failure);
                slot.file->publish();
            } catch (...) {
                throw BatchFailure(i, sources_[i], describe(std::current_exception()));
            }
            lock.lock();
            committed_ = i + 1;
            changed_.notify_all();
            lock.unlock();
            observer.fileFinished(i);
        }
    }

    void work()
    {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex_);
                if (stopped_ || next_ >= sources_.size())
                    return;
                i = next_++;
                // Keep within a window of the commit point: every pending output holds an open
                // file, and a slow first file must not let the others run a thousand ahead.
                changed_.wait(lock, [&] {
                    return stopped_ || (committed_ >= readAfter_[i] && i < committed_ + kWindow);
                });
                if (stopped_)
                    return;
            }
            Slot result;
            try {
                // Named only now: an earlier output may have just taken the name.
                const std::string output = OutputPathFor(sources_[i], folderPath_);
                result.file.emplace(ResizeToPendingFile(sources_[i], output, targetSize_));
            } catch (...) {
                result.failure = std::current_exception();
            }
            result.done = true;
            std::lock_guard lock(mutex_);
            if (!stopped_)
                slots_[i] = std::move(result);
            changed_.notify_all();
        }
    }

    const std::vector<std::string> &sources_;
    const std::string &folderPath_;
    const TargetSizeFor &targetSize_;
    const std::vector<std::size_t> readAfter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;
    std::size_t committed_ = 0;
    bool stopped_ = false;
};

} // namespace

void RunBatch(const std::vector<std::string> &sources, const std::string &folderPath,
              const TargetSizeFor &targetSize, int jobs, BatchObserver *observer,
              std::stop_token stop)
{
    BatchObserver silent;
    BatchObserver &told = observer ? *observer : silent;
    if (jobs <= 1 || sources.size() <= 1) {
        runOneByOne(sources, folderPath, targetSize, told, stop);
        return;
    }
    ParallelRun(sources, folderPath, targetSize).run(jobs, told, stop);
}

} // namespace quorvant
