#pragma once

#include <string>
#include <vector>

namespace quorvant {

struct OutputPlan
{
    // Where each source's output goes.
    std::vector<std::string> outputs;
    // The outputs left alone because something is at their path already (only when asked).
    std::vector<bool> taken;
};

// The output path of every source of a run into `folderPath` (ends in "/"), checked before
// anything is written: an output that would replace one of the run's sources (the same entry,
// also through symbolic links, or the same file by device and inode), or two outputs on one
// path, throw BatchFailure naming both files (index 0: nothing is written; source: the file
// whose output clashes, the later of two on one path).
// With `keepExisting` an output path where anything is already (a file, a folder, a symbolic
// link, whatever it leads to) is marked taken: it replaces nothing, so it clashes with nothing.
OutputPlan planOutputs(const std::vector<std::string> &sources, const std::string &folderPath,
                       bool keepExisting = false);

} // namespace quorvant
