#pragma once

#include "error.h"
#include "resize_image.h"

#include <string>
#include <vector>

namespace quorvant {

// Two outputs on one path, or an output on one of the run's sources: `source` is the photo whose
// output clashes.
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

// The output path of every source of a run, checked before anything is written: an output that
// would replace one of the run's sources (the same entry, also through symbolic links, or the
// same file by device and inode), or two outputs on one path, throw OutputClash naming both
// files (the later of two on one path is the one that clashes).
// With Keep an output path where anything is already (a file, a folder, a symbolic link,
// whatever it leads to) is marked taken: it replaces nothing, so it clashes with nothing. With
// Number such an output goes under the first "name (k).ext" that is free and that no other
// output of the run is meant for; two outputs meant for one path still clash.
OutputPlan planOutputs(const std::vector<std::string> &sources, std::vector<std::string> wanted,
                       ExistingOutputs existing);

// The same for outputs under their sources' names in `folderPath` (ends in "/").
OutputPlan planOutputs(const std::vector<std::string> &sources, const std::string &folderPath,
                       bool keepExisting = false);

} // namespace quorvant
