// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "options.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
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

// Bounds on a list of paths (--files-from), so that a list without end (/dev/zero, a stream
// that never stops) fails at once rather than take all memory. A name is a path the system can
// open (PATH_MAX counts its closing NUL). A million names or 64 MiB (a million paths of 67
// bytes, half a million of 134) is far past any real run: the largest photo libraries hold some
// hundred thousand photos, and a million is days of resizing. The names take at most some
// 100 MB; what the run then costs for each photo before the first one (its plan) is the run's
// own, as for a folder tree of that many.
inline constexpr std::size_t kLongestListedName = PATH_MAX - 1;
inline constexpr std::size_t kMostListedNames = 1'000'000;
inline constexpr std::uint64_t kLongestList = std::uint64_t{64} << 20;

// The names in a list of paths: one a line, or each ended by a NUL; empty names are left out,
// every other byte is part of a name. Throws InputError, naming `list`, past the bounds.
std::vector<std::string> namesInList(std::string_view text, bool nulSeparated,
                                     const std::string &list = "-");

// Called for a file or folder under a folder argument that could not be read: it is left out.
using LeftOut = std::function<void(const std::string &path, const std::string &reason)>;

// The FILE arguments, then the paths of --files-from (read from `standardInput` for "-"), each
// folder among them replaced by the pictures under it (with -r; without, a folder is a
// UsageError). Throws InputError when the list or a named folder cannot be read, or the list
// is past the bounds. A stop ends the reading of the list (even one that never comes) or a
// folder's walk early.
Inputs gatherInputs(const ToolInputs &options, std::FILE *standardInput, const LeftOut &leftOut,
                    std::stop_token stop = {});

} // namespace quorvant::cli
