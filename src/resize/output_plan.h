#pragma once

#include <string>
#include <vector>

namespace quorvant {

// The output path of every source of a run into `folderPath` (ends in "/"), checked before
// anything is written: an output that would replace one of the run's sources (the same entry,
// also through symbolic links, or the same file by device and inode), or two outputs on one
// path, throw BatchFailure naming both files (index 0: nothing is written; source: the file
// whose output clashes, the later of two on one path).
std::vector<std::string> planOutputs(const std::vector<std::string> &sources,
                                     const std::string &folderPath);

} // namespace quorvant
