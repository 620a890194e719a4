// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "options.h"

#include <cstdio>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace quorvant::cli {

// The photos a run works on, with where their outputs go below the destination
// (RunRequest::subfolders; empty when no folder was named).
struct Inputs
{
    std::vector<std::string> sources;
    std::vector<std::string> subfolders;
};

// Something the tool cannot run with that is no usage mistake (a list or a folder that cannot
// be read): reported before anything is written, with exit status 1.
struct InputError
{
    std::string path;
    std::string message;
};

// The names in a list of paths: one a line, or each ended by a NUL; empty names are left out,
// every other byte is part of a name.
std::vector<std::string> namesInList(const std::string &text, bool nulSeparated);

// Called for a file or folder under a folder argument that could not be read: it is left out.
using LeftOut = std::function<void(const std::string &path, const std::string &reason)>;

// The FILE arguments, then the paths of --files-from (read from `standardInput` for "-"), each
// folder among them replaced by the pictures under it (with -r; without, a folder is a
// UsageError). Throws InputError when the list or a named folder cannot be read. A stop ends
// a folder's walk early.
Inputs gatherInputs(const ToolInputs &options, std::FILE *standardInput, const LeftOut &leftOut,
                    std::stop_token stop = {});

} // namespace quorvant::cli
