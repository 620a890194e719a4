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
    bool keepMetadata = false;
    bool keepGps = false;
    bool noClobber = false;
    // How outputs are named and written (output_options.h).
    std::string names;
    std::optional<ExistingOutputs> ifExists;
    bool keepDates = false;
    std::uint64_t maxBytes = 0;
    bool quiet = false;
    bool strict = false;
    bool ignoreOrientation = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> files;
};

// Bad usage: the message says what is wrong; the tool prints it and exits with status 2.
struct UsageError
{
    std::string message;
};

// Reads the command line. Throws UsageError for anything the tool cannot run with.
Options parseOptions(const std::vector<std::string> &arguments, int defaultJobs);

std::string usageText();

// The run the options ask for: the one place where the command line becomes a request.
RunRequest requestOf(const Options &options);

} // namespace quorvant::cli
