// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resize/batch.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvant::cli {

// What the command line says that is the tool's own rather than the engine's: where the photos
// come from and what the tool prints.
struct ToolInputs
{
    std::vector<std::string> files;
    // A file of paths to resize besides `files` ("-": standard input), one a line or, with
    // `nulSeparated`, each ended by a NUL.
    std::optional<std::string> filesFrom;
    // Folders stand for the pictures under them (inputs.h).
    bool recursive = false;
    bool nulSeparated = false;
    // Each output's path on standard output as it is written: a line quoted as `ls` quotes
    // names, or with `nulSeparated` the bare path ended by a NUL byte.
    bool printOutputs = false;
    bool quiet = false;
    // The destination folder as it was given; it must exist.
    std::string destination;
};

// A command line, read: the run it asks for and the tool's own part. The request's sources are
// still to be gathered from the inputs (gatherInputs).
struct CommandLine
{
    // Its target is a size of 0 x 0, which every photo refuses, until the sizing options are read.
    RunRequest request{.target = TargetRule::exact(0, 0)};
    ToolInputs inputs;
    bool help = false;
    bool version = false;
};

// Bad usage: the message says what is wrong; the tool prints it and exits with status 2.
struct UsageError
{
    std::string message;
};

// Reads the command line as getopt_long reads it: short options bundled ("-qj2") and with
// attached values ("-p50"), long ones abbreviated while the abbreviation names one option
// ("--qual=80"), options and files in any order, and "--" ending the options. Each option is
// one row of the table in options.cpp, which writes what it says into the request or the
// tool's inputs. Throws UsageError for anything the tool cannot run with.
CommandLine parseOptions(const std::vector<std::string> &arguments, int defaultJobs);

// --help: the options' rows, between the words before and after them.
std::string usageText();

} // namespace quorvant::cli
