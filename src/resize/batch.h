#pragma once

#include "error.h"
#include "resize_image.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvant {

class MemoryBudget;

// The destination folder path of a run: the folder the user chose with a "/" at its end, unless
// it already ends in one (as the root does).
std::string destinationFolderPath(const std::string &chosenFolder);

// The part of a path after its last "/" (all of it when there is none).
std::string fileNameOf(const std::string &path);

// Where the resized copy of `source` goes in `folderPath` (which ends in "/"): under the
// source's own file name, or "Copy <name>" when that would be the source itself, spelled the
// same or reached another way (a symlink, "./", a hard link).
std::string outputPathFor(const std::string &source, const std::string &folderPath);

// The gauge's whole percentage: fraction cut off, 0 for an empty range.
int gaugePercent(long long progress, long long minimum, long long maximum);

// The first file of a run that failed, in list order: the `index` files before it are written
// (or skipped, see BatchOptions::noClobber).
// A run refused before it starts (see runBatch) has written nothing: its index is 0, and its
// source is the file whose output clashes.
class BatchFailure : public Error
{
public:
    BatchFailure(std::size_t index, std::string source, const std::string &message)
        : Error(message), index(index), source(std::move(source))
    {
    }
    std::size_t index;
    std::string source;
};

// A run ended early by its stop token: the first `committed` files are written under their
// names, nothing after them, and no temporary is left behind.
class BatchStopped : public std::exception
{
public:
    explicit BatchStopped(std::size_t committed) : committed(committed) {}
    const char *what() const noexcept override { return "Resize stopped"; }
    std::size_t committed;
};

// Told of the run's progress, always on the thread that called runBatch and in list order.
class BatchObserver
{
public:
    virtual ~BatchObserver() = default;
    // The file at `index` is the current one: every earlier one is written.
    virtual void fileStarting(std::size_t index, const std::string &source);
    // The file at `index` was written, but the codec had to make up or skip data to decode it
    // (a file cut short, damaged data): `warning` is what the codec said. Told just before
    // fileFinished.
    virtual void fileWarning(std::size_t index, const std::string &warning);
    // The file at `index` is written under its output name.
    virtual void fileFinished(std::size_t index);
    // The file at `index` was not written, because something is at its output path already
    // (BatchOptions::noClobber). Told in place of fileFinished.
    virtual void fileSkipped(std::size_t index, const std::string &output);
};

// How a run treats its photos, beyond their size.
struct BatchOptions
{
    // A photo the codec had to patch up, or whose metadata cannot be kept, fails the run with
    // what went wrong (nothing written for it) instead of being written and told through
    // fileWarning.
    bool strict = false;
    // Where decode memory comes from; nullptr: the process's budget, shared by every job.
    MemoryBudget *budget = nullptr;
    // The encoder's quality, 1 to 100, and what outputs keep of their sources' metadata.
    int quality = 90;
    MetadataToKeep metadata = MetadataToKeep::None;
    // Photos are resized as stored, not as their Exif orientation shows them.
    bool ignoreOrientation = false;
    // Nothing already at an output path is replaced: that file is skipped (not even decoded when
    // its output was there before the run) and the run goes on. The clash check then leaves
    // those outputs out, since they replace nothing.
    bool noClobber = false;
};

// What a run that ended normally did: every file was written or skipped.
struct BatchResult
{
    std::size_t written = 0;
    std::size_t skipped = 0;
};

// Resizes every source into the folder, in list order, and stops at the first failure with
// BatchFailure; outputs written before it stay.
// Before anything is written the run checks where its outputs go: an output that would replace
// one of the run's own sources (the same entry, or the same file by device and inode), or two
// sources whose outputs share one path, fail the run at once with BatchFailure naming both
// files, and nothing is written. It then removes temporaries
// that runs whose process is gone left in the folder.
// With jobs > 1 files are decoded and encoded on that many threads, but outputs are committed
// strictly in list order, so the outcome (files, progress, the failure reported) is that of the
// one-by-one run: no file after a failure is written, and no temporary is left behind. A
// failure stops the work on later files at once, so it is reported as soon as every earlier
// file is done. `targetSize` may be called on any thread.
// A stop requested through `stop` (from any thread) ends the run with BatchStopped: no file is
// started or committed after it, and a file in flight is either committed whole or dropped.
// A run whose every file was committed before the request ends normally.
BatchResult runBatch(const std::vector<std::string> &sources, const std::string &folderPath,
                     const TargetSizeFor &targetSize, int jobs, BatchObserver *observer = nullptr,
                     std::stop_token stop = {}, const BatchOptions &options = {});

} // namespace quorvant
