#include "options.h"

#include "resize/parse_integer.h"
#include "resize/resize_image.h"
#include "sizing/limits.h"

namespace quorvant::cli {

namespace {

// Pixel sizes follow the window's pixel edits: any text ParseInteger takes, at most 5000.
std::string checkedPixelText(const std::string &option, const std::string &text)
{
    const auto value = TryParseInteger(text);
    if (!value)
        throw UsageError{option + ": '" + text + "' is not a valid integer value"};
    if (*value > MaxTargetSize)
        throw UsageError{option + ": " + std::string(kTooLargeMessage)};
    if (*value <= 0)
        throw UsageError{option + ": " + std::string(kTooSmallMessage)};
    return text;
}

int checkedNumber(const std::string &option, const std::string &text, int low, int high)
{
    const auto value = TryParseInteger(text);
    if (!value || *value < low || *value > high)
        throw UsageError{option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    return *value;
}

} // namespace

std::string usageText()
{
    return "Usage: quorvant-resize --width W --height H --dest DIR [OPTION]... FILE...\n"
           "  or:  quorvant-resize --percent P --dest DIR [OPTION]... FILE...\n"
           "Resize JPEG photographs by nearest neighbour and save them as JFIF at quality 90,\n"
           "upright (turned by their Exif orientation) and with their colour profile; no\n"
           "other metadata is kept.\n"
           "Each output takes its source's file name in DIR (\"Copy <name>\" where it would\n"
           "be the source itself); an existing file of that name is replaced.\n"
           "\n"
           "  -W, --width W      target width in pixels (1 to 5000)\n"
           "  -H, --height H     target height in pixels (1 to 5000)\n"
           "  -p, --percent P    scale each photo to P percent of its own size (0 to 1000)\n"
           "  -d, --dest DIR     destination folder; it must exist\n"
           "  -j, --jobs N       photos worked on at once (default: the number of cores)\n"
           "  -q, --quiet        no progress display\n"
           "      --strict       fail a damaged photo (one the decoder had to patch up)\n"
           "                     instead of writing it with a warning\n"
           "      --ignore-orientation\n"
           "                     resize each photo as stored, not turned upright by its\n"
           "                     Exif orientation (--percent then takes the stored sides)\n"
           "      --help         show this help and exit\n"
           "      --version      show the version and exit\n"
           "\n"
           "Progress goes to standard error when it is a terminal. The run stops at the first\n"
           "photo that fails; the photos before it are written. A run whose outputs would\n"
           "replace one of its own photos, or one another, writes nothing. SIGINT, SIGTERM\n"
           "and SIGHUP stop the run, leaving only complete outputs.\n"
           "Exit status: 0 when every photo was resized, 1 when one failed, 2 for bad usage,\n"
           "128+N when stopped by signal N.\n";
}

Options parseOptions(const std::vector<std::string> &arguments, int defaultJobs)
{
    Options options;
    options.jobs = defaultJobs;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string arg = arguments[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            options.files.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "-q" || arg == "--quiet") {
            options.quiet = true;
            continue;
        }
        if (arg == "--strict") {
            options.strict = true;
            continue;
        }
        if (arg == "--ignore-orientation") {
            options.ignoreOrientation = true;
            continue;
        }
        // Options with a value: "--width 800", "--width=800" or "-W 800".
        std::string name = arg;
        std::optional<std::string> value;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        static const std::pair<const char *, const char *> aliases[] = {
            {"-W", "--width"}, {"-H", "--height"}, {"-p", "--percent"},
            {"-d", "--dest"},  {"-j", "--jobs"},
        };
        for (const auto &[shortName, longName] : aliases) {
            if (name == shortName)
                name = longName;
        }
        if (name != "--width" && name != "--height" && name != "--percent" && name != "--dest" &&
            name != "--jobs")
            throw UsageError{"unknown option '" + arg + "'"};
        if (!value) {
            if (i + 1 >= arguments.size())
                throw UsageError{"option '" + name + "' needs a value"};
            value = arguments[++i];
        }
        if (name == "--width")
            options.widthText = checkedPixelText(name, *value);
        else if (name == "--height")
            options.heightText = checkedPixelText(name, *value);
        else if (name == "--percent")
            options.percent = checkedNumber(name, *value, kMinPercent, kMaxPercent);
        else if (name == "--dest")
            options.destination = *value;
        else
            options.jobs = checkedNumber(name, *value, 1, 256);
    }
    if (options.help || options.version)
        return options;

    const bool pixels = options.widthText || options.heightText;
    if (pixels && options.percent)
        throw UsageError{"give either --width and --height or --percent, not both"};
    if (pixels && !(options.widthText && options.heightText))
        throw UsageError{"--width and --height go together"};
    if (!pixels && !options.percent)
        throw UsageError{"give the new size: --width and --height, or --percent"};
    if (options.destination.empty())
        throw UsageError{"give the destination folder with --dest"};
    if (options.files.empty())
        throw UsageError{"no photo to resize"};
    return options;
}

} // namespace quorvant::cli
