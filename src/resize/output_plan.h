// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "error.h"

#include <string>
#include <vector>

namespace quorvant {

// Two outputs on one path, an output on one of the run's sources, or one that would leave the
// destination folder: `source` is the photo whose output clashes.
class OutputClash : public Error
{
public:
    OutputClash(std::string source, const std::string &message)
        : Error(message), source(std::move(source))
    {
    }
    std::string source;
};

struct OutputPlan
{
    // Where each source's output goes.
    std::vector<std::string> outputs;
    // The outputs left alone because something is at their path already (only when asked).
    std::vector<bool> taken;
};

// The output path of every source of a run into `folderPath` (ends in "/"), or into the folder
// `subfolders[i]` below it (when `subfolders` is not empty; see RunRequest), checked before
// anything is written: an output that would replace one of the run's sources (the same entry,
// also through symbolic links, or the same file by device and inode), or two outputs on one
// path, throw OutputClash naming both files (the later of two on one path is the one that
// clashes). A subfolder with an empty, "." or ".." step, or one that begins with "/", throws
// OutputClash too: no name from a list or a folder walk may lead an output out of the
// destination. Nothing is made on the disk: folders not there yet are checked as they will be.
// With `keepExisting` an output path where anything is already (a file, a folder, a symbolic
// link, whatever it leads to) is marked taken: it replaces nothing, so it clashes with nothing.
OutputPlan planOutputs(const std::vector<std::string> &sources, const std::string &folderPath,
                       bool keepExisting = false, const std::vector<std::string> &subfolders = {});

// The folder an output of a run goes into: `folderPath` followed by `subfolder` and a "/".
std::string outputFolderPath(const std::string &folderPath, const std::string &subfolder);

// Makes the folders of `subfolder` below `folderPath` that are not there yet, each with the
// umask's permissions, and returns those it made, outermost first. Throws Error("Cannot create
// folder \"<path>\". <reason>") when one cannot be made.
std::vector<std::string> makeSubfolders(const std::string &folderPath,
                                        const std::string &subfolder);

} // namespace quorvant
