// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/target_size.h"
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
// source's own file name (with ".jpg" for the extension of another format, outputFileName), or
// "Copy <name>" when that would be the source itself, spelled the same or reached another way (a
// symlink, "./", a hard link).
std::string outputPathFor(const std::string &source, const std::string &folderPath);
// The same under `name` (a name pattern's): "Copy <name>" where that would be the source itself.
std::string outputPathFor(const std::string &source, const std::string &folderPath,
                          const std::string &name);

// The gauge's whole percentage: fraction cut off, 0 for an empty range.
int gaugePercent(long long progress, long long minimum, long long maximum);

// A photo of a run that could not be resized: the `index` photos before it are written (or
// skipped). A run refused before it starts (an output clash) has written nothing: its index is 0,
// and its source is the photo whose output clashes.
struct PhotoFailure
{
    std::size_t index = 0;
    std::string source;
    std::string message;
    // The codec's own words where `message` is only its error number (Error::detail).
    std::string detail;
};

// A photo that was written, but that the codec had to patch up (a file cut short, damaged data),
// or whose metadata could not all be kept: `message` says what.
struct PhotoWarning
{
    std::size_t index = 0;
    std::string source;
    std::string message;
};

// A photo left alone because something was at its output path (ExistingOutputs::Keep).
struct PhotoSkip
{
    std::size_t index = 0;
    std::string source;
    std::string output;
};

// One run of the engine: every source resized by one rule and one set of settings into one
// folder, or into a tree of folders below it.
struct RunRequest
{
    std::vector<std::string> sources{};
    // The destination folder's path, ending in "/" (destinationFolderPath).
    std::string folderPath{};
    TargetRule target;
    ResizeSettings settings{};
    // Beside `sources`, one each: the folder below `folderPath` that the output goes into
    // ("2024/June/beach", folder names joined by "/"; empty for `folderPath` itself), so that a
    // tree of folders keeps its shape. Empty: every output goes into `folderPath`. Missing
    // folders are made as their first photo is written.
    std::vector<std::string> subfolders{};
};

// How a run ended: the one value a front end shows.
struct RunOutcome
{
    enum class Ending {
        Done,    // every photo was written or skipped
        Stopped, // a stop was asked for: the first written + skipped photos are done, no other
        Failed,  // `failure` says which photo and why; no photo after it was written, unless
                 // the run kept going (ResizeSettings::keepGoing)
    };
    Ending ending = Ending::Done;
    std::size_t written = 0;
    std::size_t skipped = 0;
    std::vector<PhotoWarning> warnings;
    std::vector<PhotoSkip> skips; // one for each photo counted in `skipped`
    PhotoFailure failure{};       // Failed only: the first photo that failed
    // Every photo that failed, in list order: `failure` alone, unless the run kept going.
    std::vector<PhotoFailure> failures;

    // Photos done, in list order, before the run ended.
    std::size_t finished() const { return written + skipped; }
};

// Told of the run's progress, always on the thread that called runResize and in list order.
class BatchObserver
{
public:
    virtual ~BatchObserver() = default;
    // The file at `index` is the current one: every earlier one is written.
    virtual void fileStarting(std::size_t index, const std::string &source);
    // The file at `index` was written with a warning (PhotoWarning). Told just before
    // fileFinished.
    virtual void fileWarning(std::size_t index, const std::string &warning);
    // The file at `index` is written at `output`. Told just before fileFinished.
    virtual void fileWritten(std::size_t index, const std::string &output);
    // The file at `index` is written under its output name.
    virtual void fileFinished(std::size_t index);
    // The file at `index` was not written, because something is at its output path already
    // (ExistingOutputs::Keep). Told in place of fileFinished.
    virtual void fileSkipped(std::size_t index, const std::string &output);
};

// Resizes every source into the folder, in list order, and ends at the first failure; outputs
// written before it stay. With settings.keepGoing it goes on to the end instead, and every
// photo that did not fail is written as it would have been without the failures (a failure then
// stops nothing). Nothing is thrown: every failure of a photo, running out of memory
// included, is that photo's failure in the outcome.
// Before anything is written the run checks where its outputs go, over the whole tree: an
// output that would replace one of the run's own sources (the same entry, or the same file by
// device and inode), two sources whose outputs share one path, or a subfolder that would lead
// out of the destination, fail the run at once, naming the files, and nothing is written (no
// folder made either). It then removes temporaries that runs whose process is gone left in the
// folders it writes to.
// A folder of the tree is made (with the umask's permissions) as the first photo that goes into
// it is written; a folder that cannot be made fails that photo as a write does. A run that does
// not end Done removes the folders it made that stayed empty.
// With settings.jobs > 1 files are decoded and encoded on that many threads, but outputs are
// committed strictly in list order, so the outcome (files, progress, the failure reported) is
// that of the one-by-one run: no file after a failure is written, and no temporary is left
// behind. A failure stops the work on later files at once, so it is reported as soon as every
// earlier file is done.
// A stop requested through `stop` (from any thread) ends the run as Stopped: no file is started
// or committed after it, and a file in flight is either committed whole or dropped. A run whose
// every file was committed before the request is Done.
RunOutcome runResize(const RunRequest &request, BatchObserver *observer = nullptr,
                     std::stop_token stop = {});

} // namespace quorvant
