// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resize/batch.h"
#include "sizing/target_size.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant::cli {

struct Options
{
    std::optional<int> width;
    std::optional<int> height;
    std::optional<int> percent;
    std::optional<PixelSize> fit;
    bool shrinkOnly = false;
    std::string destination;
    int jobs = 1;
    int quality = 90;
    ScalingFilter filter = ScalingFilter::Nearest;
    bool keepMetadata = false;
    bool keepGps = false;
    bool noClobber = false;
    // How outputs are named and written (output_options.h).
    std::string names;
    std::optional<ExistingOutputs> ifExists;
    bool keepDates = false;
    std::uint64_t maxBytes = 0;
    bool quiet = false;
    // Each output's path on standard output as it is written: a line quoted as `ls` quotes
    // names, or with `nulSeparated` the bare path ended by a NUL byte.
    bool printOutputs = false;
    bool nulSeparated = false;
    bool keepGoing = false;
    bool strict = false;
    bool ignoreOrientation = false;
    bool help = false;
    bool version = false;
    // Folders stand for the pictures under them (inputs.h).
    bool recursive = false;
    // A file of paths to resize besides `files` ("-": standard input), one a line or, with
    // `nulSeparated`, each ended by a NUL.
    std::optional<std::string> filesFrom;
    std::vector<std::string> files;
};

// Bad usage: the message says what is wrong; the tool prints it and exits with status 2.
struct UsageError
{
    std::string message;
};

// Reads the command line as getopt_long reads it: short options bundled ("-qj2") and with
// attached values ("-p50"), long ones abbreviated while the abbreviation names one option
// ("--qual=80"), options and files in any order, and "--" ending the options. Throws UsageError
// for anything the tool cannot run with.
Options parseOptions(const std::vector<std::string> &arguments, int defaultJobs);

std::string usageText();

// The run the options ask for: the one place where the command line becomes a request.
RunRequest requestOf(const Options &options);

} // namespace quorvant::cli
