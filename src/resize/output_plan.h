// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/error.h"
#include "resize_image.h"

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
    // Where each source's output goes; empty for a photo whose name cannot be told before it is
    // read (it fails then).
    std::vector<std::string> outputs;
    // The outputs left alone because something is at their path already (only when asked).
    std::vector<bool> taken;
    // Where each output was meant to go before a number was added to its name (Number only).
    std::vector<std::string> wanted;
};

// Checks the output path each source of a run is meant for (`wanted`, see wantedOutputs: an
// empty one for a photo whose name cannot be told before it is read, which fails then) before
// anything is written: an output that would replace one of the run's sources (the same entry,
// also through symbolic links, or the same file by device and inode), or two outputs on one
// path, throw OutputClash naming both files (the later of two on one path is the one that
// clashes). Nothing is made on the disk: folders not there yet are checked as they will be.
// With Keep an output path where anything is already (a file, a folder, a symbolic link,
// whatever it leads to) is marked taken: it replaces nothing, so it clashes with nothing. With
// Number such an output goes under the first "name (k).ext" that is free and that no other
// output of the run is meant for; two outputs meant for one path still clash.
OutputPlan planOutputs(const std::vector<std::string> &sources, std::vector<std::string> wanted,
                       ExistingOutputs existing);

// Throws OutputClash for the first source whose subfolder (see RunRequest) has an empty, "." or
// ".." step, or begins with "/": no name from a list or a folder walk may lead an output out of
// the destination. Also throws std::invalid_argument unless there is one subfolder per source
// or none.
void checkSubfolders(const std::vector<std::string> &sources,
                     const std::vector<std::string> &subfolders);

// The folder an output of a run goes into: `folderPath` followed by `subfolder` and a "/".
std::string outputFolderPath(const std::string &folderPath, const std::string &subfolder);

// Makes the folders of `subfolder` below `folderPath` that are not there yet, each with the
// umask's permissions, and returns those it made, outermost first. Throws Error("Cannot create
// folder \"<path>\". <reason>") when one cannot be made.
std::vector<std::string> makeSubfolders(const std::string &folderPath,
                                        const std::string &subfolder);

} // namespace quorvant
