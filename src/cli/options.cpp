// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "output_options.h"

#include "resize/resize_image.h"
#include "sizing/limits.h"
#include "sizing/parse_integer.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string_view>

#include <getopt.h>

namespace quorvant::cli {

namespace {

// Pixel sizes follow the window's pixel edits: any text ParseInteger takes, at most 5000.
int checkedPixels(const std::string &option, const std::string &text)
{
    const auto value = tryParseInteger(text);
    if (!value)
        throw UsageError{option + ": " + notAnIntegerMessage(text)};
    if (*value > MaxTargetSize)
        throw UsageError{option + ": " + std::string(kTooLargeMessage)};
    if (*value <= 0)
        throw UsageError{option + ": " + std::string(kTooSmallMessage)};
    return *value;
}

int checkedNumber(const std::string &option, const std::string &text, int low, int high)
{
    const auto value = tryParseInteger(text);
    if (!value || *value < low || *value > high)
        throw UsageError{option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    return *value;
}

ScalingFilter checkedFilter(const std::string &option, const std::string &text)
{
    if (const auto filter = scalingFilterNamed(text))
        return *filter;
    throw UsageError{option + " takes nearest or lanczos, not '" + text + "'"};
}

// "WxH" as ImageMagick and vipsthumbnail write a box: two decimal sizes around an "x".
PixelSize checkedBox(const std::string &option, const std::string &text)
{
    const auto fail = [&]() -> PixelSize {
        throw UsageError{option + " takes WxH, each a whole number from 1 to " +
                         std::to_string(MaxTargetSize) + " (as in 1920x1080), not '" + text + "'"};
    };
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return fail();
    const auto side = [&](std::string_view digits) {
        if (digits.empty() || digits.size() > 9 ||
            !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        return std::stoi(std::string(digits));
    };
    const int width = side(std::string_view(text).substr(0, x));
    const int height = side(std::string_view(text).substr(x + 1));
    if (width < 1 || width > MaxTargetSize || height < 1 || height > MaxTargetSize)
        return fail();
    return {width, height};
}

// Exactly one way of sizing, and options that only mean something beside another.
void checkCombination(const Options &options)
{
    const bool pixels = options.width || options.height;
    const int ways = (pixels ? 1 : 0) + (options.percent ? 1 : 0) + (options.fit ? 1 : 0);
    if (ways > 1)
        throw UsageError{"give one way of sizing: --width and --height, --percent or --fit"};
    if (pixels && !(options.width && options.height))
        throw UsageError{"--width and --height go together"};
    if (ways == 0)
        throw UsageError{"give the new size: --width and --height, --percent or --fit"};
    if (options.shrinkOnly && pixels)
        throw UsageError{"--shrink-only goes with --fit or --percent, not with an exact size"};
    if (options.keepGps && !options.keepMetadata)
        throw UsageError{"--keep-gps goes with --keep-metadata"};
    if (options.noClobber && options.ifExists && *options.ifExists != ExistingOutputs::Keep)
        throw UsageError{"--no-clobber is --if-exists skip: give one of them"};
    if (options.destination.empty())
        throw UsageError{"give the destination folder with --dest"};
    if (options.nulSeparated && !options.filesFrom && !options.printOutputs)
        throw UsageError{"-0 goes with --files-from or --print-outputs"};
    if (options.files.empty() && !options.filesFrom)
        throw UsageError{"no photo to resize"};
}

} // namespace

std::string usageText()
{
    return "Usage: quorvant-resize --width W --height H --dest DIR [OPTION]... FILE...\n"
           "  or:  quorvant-resize --percent P --dest DIR [OPTION]... FILE...\n"
           "  or:  quorvant-resize --fit WxH --dest DIR [OPTION]... FILE...\n"
           "Resize JPEG photographs (see --filter) and save them as JFIF (quality 90\n"
           "unless --quality says otherwise), upright (turned by their Exif orientation) and\n"
           "with their colour profile; no other metadata is kept unless --keep-metadata is\n"
           "given. Each output takes its source's file name in DIR (\"Copy <name>\" where it\n"
           "would be the source itself), or the name --name makes; an existing file of that\n"
           "name is replaced, unless --if-exists or --no-clobber says otherwise.\n"
           "\n"
           "  -W, --width W        target width in pixels (1 to 5000)\n"
           "  -H, --height H       target height in pixels (1 to 5000)\n"
           "  -p, --percent P      scale each photo to P percent of its own size (0 to 1000)\n"
           "      --fit WxH        scale each photo to fit within W x H pixels (each 1 to\n"
           "                       5000), keeping its shape: 1920x1080 makes a 4000 x 3000\n"
           "                       photo 1440 x 1080 and a 3000 x 4000 one 810 x 1080\n"
           "      --shrink-only    with --fit or --percent: a photo that would get larger\n"
           "                       keeps its own size\n"
           "  -d, --dest DIR       destination folder; it must exist\n"
           "      --quality Q      JPEG quality of the outputs, 1 to 100 (default 90)\n"
           "      --filter nearest|lanczos\n"
           "                       how pictures are scaled: nearest (the default) takes\n"
           "                       each pixel from one source pixel, exact and reproducible\n"
           "                       byte for byte, for pixel art; lanczos (Lanczos3) weighs\n"
           "                       each pixel's neighbourhood, smooth and free of jagged\n"
           "                       edges and moire, for photos\n"
           "      --keep-metadata  keep each photo's Exif (camera, dates, exposure), XMP and\n"
           "                       IPTC; its thumbnail and GPS position are left out, and the\n"
           "                       orientation and pixel size describe the output\n"
           "      --keep-gps       with --keep-metadata: keep the GPS position too\n"
           "      --name PATTERN   name each output by PATTERN, from the tokens {name} (the\n"
           "                       source's name without extension), {ext} (the output's:\n"
           "                       jpg for HEIC, PNG, WebP), {width}, {height} (the\n"
           "                       output's size) and {n} (the photo's place in the run,\n"
           "                       from 1), as in {name}-{width}.{ext}\n"
           "      --if-exists replace|skip|number\n"
           "                       an output whose name is taken: replace that file (the\n"
           "                       default), skip the photo, or add a number, \"name (1).jpg\"\n"
           "      --no-clobber     never replace an existing file: a photo whose output is\n"
           "                       there already is skipped, and the run goes on (the same\n"
           "                       as --if-exists skip)\n"
           "      --keep-dates     give each output its photo's modification and access time\n"
           "      --max-size SIZE  keep each output within SIZE bytes (500K, 2M: K and M\n"
           "                       are thousands, KiB and MiB powers of 1024) by taking the\n"
           "                       highest quality up to --quality that fits; a photo that\n"
           "                       does not fit at quality 1 is written so, with a warning\n"
           "                       (with --strict it fails)\n"
           "  -j, --jobs N         photos worked on at once (default: the number of cores)\n"
           "  -q, --quiet          print nothing on success: no progress, no closing line,\n"
           "                       no note of a skipped photo (warnings and failures stay)\n"
           "  -v, --print-outputs  print each output's path as it is written, one a line,\n"
           "                       quoted as ls quotes names (no closing line then)\n"
           "  -r, --recursive      a FILE that is a folder stands for every picture under it\n"
           "                       (hidden files and folders left out, links to folders not\n"
           "                       followed), in path order; the outputs keep the folders\n"
           "                       below it: -r -d out pics/2024 writes out/2024/May/a.jpg\n"
           "      --files-from LIST\n"
           "                       resize the files named in LIST too (\"-\": standard input),\n"
           "                       one a line\n"
           "  -0, --null           lists are NUL-separated, as find -print0 writes them: the\n"
           "                       names in LIST, and with -v the paths printed, as they are\n"
           "      --keep-going     go on past a photo that fails: write every photo that\n"
           "                       can be written, report each failure, and exit with 1\n"
           "      --strict         fail a photo that would be written with a warning (one\n"
           "                       the decoder had to patch up, or whose metadata could not\n"
           "                       be kept) instead of writing it\n"
           "      --ignore-orientation\n"
           "                       resize each photo as stored, not turned upright by its\n"
           "                       Exif orientation (--percent and --fit then take the\n"
           "                       stored sides; a kept orientation tag stays as it was)\n"
           "      --help           show this help and exit\n"
           "      --version        show the version and exit\n"
           "\n"
           "Progress goes to standard error when it is a terminal. The run stops at the first\n"
           "photo that fails (unless --keep-going is given); the photos before it are\n"
           "written. File names in messages are quoted as ls quotes them; a codec error's\n"
           "number is followed by the codec's own words. A run whose outputs would\n"
           "replace one of its own photos, or one another, writes nothing. SIGINT, SIGTERM\n"
           "and SIGHUP stop the run, leaving only complete outputs.\n"
           "Options may be abbreviated while the abbreviation names one, short ones bundled\n"
           "(-qj2) and their values attached (-p50, --dest=DIR).\n"
           "Exit status: 0 when every photo was resized (or skipped), 1 when one failed,\n"
           "2 for bad usage, 128+N when stopped by signal N.\n";
}

namespace {

// Every option once: its long name, its short one (or a code of its own past any character),
// and whether it takes a value. getopt_long's tables are made from this one.
enum Code : int {
    Width = 'W',
    Height = 'H',
    Percent = 'p',
    Destination = 'd',
    Jobs = 'j',
    Quiet = 'q',
    PrintOutputs = 'v',
    NulSeparated = '0',
    Recursive = 'r',
    Fit = 256,
    FilesFrom,
    Filter,
    ShrinkOnly,
    Quality,
    KeepMetadata,
    KeepGps,
    NoClobber,
    Name,
    IfExists,
    KeepDates,
    MaxSize,
    KeepGoing,
    Strict,
    IgnoreOrientation,
    Help,
    Version,
};

struct OptionRow
{
    const char *name;
    Code code;
    bool takesValue;
};

constexpr OptionRow kOptions[] = {
    {"width", Width, true},
    {"height", Height, true},
    {"percent", Percent, true},
    {"fit", Fit, true},
    {"shrink-only", ShrinkOnly, false},
    {"dest", Destination, true},
    {"quality", Quality, true},
    {"keep-metadata", KeepMetadata, false},
    {"keep-gps", KeepGps, false},
    {"name", Name, true},
    {"if-exists", IfExists, true},
    {"no-clobber", NoClobber, false},
    {"keep-dates", KeepDates, false},
    {"max-size", MaxSize, true},
    {"jobs", Jobs, true},
    {"quiet", Quiet, false},
    {"print-outputs", PrintOutputs, false},
    {"null", NulSeparated, false},
    {"recursive", Recursive, false},
    {"files-from", FilesFrom, true},
    {"filter", Filter, true},
    {"keep-going", KeepGoing, false},
    {"strict", Strict, false},
    {"ignore-orientation", IgnoreOrientation, false},
    {"help", Help, false},
    {"version", Version, false},
};

const OptionRow *rowOf(int code)
{
    const auto found = std::ranges::find(
        kOptions, code, [](const OptionRow &o) { return static_cast<int>(o.code); });
    return found == std::end(kOptions) ? nullptr : found;
}

// Options are named in messages by their long names, however they were given.
std::string longName(int code)
{
    const OptionRow *row = rowOf(code);
    return row ? std::string("--") + row->name : std::string("-") + static_cast<char>(code);
}

void apply(Options &options, int code, const std::string &value)
{
    const std::string name = longName(code);
    switch (code) {
    case Width:
        options.width = checkedPixels(name, value);
        break;
    case Height:
        options.height = checkedPixels(name, value);
        break;
    case Percent:
        options.percent = checkedNumber(name, value, kMinPercent, kMaxPercent);
        break;
    case Fit:
        options.fit = checkedBox(name, value);
        break;
    case Destination:
        options.destination = value;
        break;
    case Quality:
        options.quality = checkedNumber(name, value, 1, 100);
        break;
    case Jobs:
        options.jobs = checkedNumber(name, value, 1, 256);
        break;
    case ShrinkOnly:
        options.shrinkOnly = true;
        break;
    case KeepMetadata:
        options.keepMetadata = true;
        break;
    case KeepGps:
        options.keepGps = true;
        break;
    case NoClobber:
        options.noClobber = true;
        break;
    case Name:
        options.names = checkedNamePattern(name, value);
        break;
    case IfExists:
        options.ifExists = checkedExistingOutputs(name, value);
        break;
    case KeepDates:
        options.keepDates = true;
        break;
    case MaxSize:
        options.maxBytes = checkedByteSize(name, value);
        break;
    case Quiet:
        options.quiet = true;
        break;
    case NulSeparated:
        options.nulSeparated = true;
        break;
    case PrintOutputs:
        options.printOutputs = true;
        break;
    case Recursive:
        options.recursive = true;
        break;
    case FilesFrom:
        options.filesFrom = value;
        break;
    case Filter:
        options.filter = checkedFilter(name, value);
        break;
    case KeepGoing:
        options.keepGoing = true;
        break;
    case Strict:
        options.strict = true;
        break;
    case IgnoreOrientation:
        options.ignoreOrientation = true;
        break;
    case Help:
        // The first of --help and --version stands.
        options.help = !options.version;
        break;
    case Version:
        options.version = !options.help;
        break;
    }
}

// What getopt_long refused, said as the tool says it. `argument` is the word it stopped at
// when that was a long option.
std::string refusal(int optopt, std::string_view argument)
{
    if (optopt != 0) {
        if (rowOf(optopt))
            return "option '" + longName(optopt) + "' takes no value";
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    }
    const std::string_view given = argument.substr(0, argument.find('='));
    const std::string_view typed = given.substr(std::min<std::size_t>(2, given.size()));
    std::string candidates;
    int matches = 0;
    for (const OptionRow &o : kOptions) {
        if (std::string_view(o.name).starts_with(typed)) {
            candidates += std::string(matches++ ? ", " : "") + "--" + o.name;
        }
    }
    if (matches > 1 && !typed.empty())
        return "option '" + std::string(given) + "' is ambiguous: " + candidates;
    return "unknown option '" + std::string(given) + "'";
}

} // namespace

Options parseOptions(const std::vector<std::string> &arguments, int defaultJobs)
{
    Options options;
    options.jobs = defaultJobs;

    // "-": files come back in their places whatever POSIXLY_CORRECT says, as code 1; ":": a
    // missing value is told apart from an unknown option.
    std::string shortOptions = "-:";
    std::vector<option> longOptions;
    for (const OptionRow &o : kOptions) {
        if (o.code < 256)
            (shortOptions += static_cast<char>(o.code)) += o.takesValue ? ":" : "";
        longOptions.push_back({o.name, o.takesValue ? required_argument : no_argument, nullptr,
                               static_cast<int>(o.code)});
    }
    longOptions.push_back({});

    std::vector<std::string> words = arguments;
    std::vector<char *> argv{const_cast<char *>("quorvant-resize")};
    for (std::string &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(argv.size() - 1);

    optind = 0; // glibc: start afresh, also on a second call
    opterr = 0; // the messages are ours
    int code;
    while ((code = getopt_long(argc, argv.data(), shortOptions.c_str(), longOptions.data(),
                               nullptr)) != -1) {
        if (code == 1)
            options.files.emplace_back(optarg);
        else if (code == ':')
            throw UsageError{"option '" + longName(optopt) + "' needs a value"};
        else if (code == '?')
            throw UsageError{refusal(optopt, argv[optind - 1])};
        else
            apply(options, code, optarg ? optarg : "");
    }
    // After "--": files, whatever they start with.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);

    if (options.help || options.version)
        return options;
    checkCombination(options);
    return options;
}

RunRequest requestOf(const Options &options)
{
    RunRequest request{
        .sources = options.files,
        .folderPath = destinationFolderPath(options.destination),
        .target = TargetRule::exact(options.width.value_or(0), options.height.value_or(0))};
    if (options.fit)
        request.target = TargetRule::fit(*options.fit, options.shrinkOnly);
    else if (options.percent)
        request.target =
            TargetRule::percent(*options.percent, *options.percent, options.shrinkOnly);
    ResizeSettings &settings = request.settings;
    settings.quality = options.quality;
    settings.filter = options.filter;
    if (options.keepMetadata)
        settings.metadata = options.keepGps ? MetadataToKeep::All : MetadataToKeep::AllButGps;
    settings.ignoreOrientation = options.ignoreOrientation;
    settings.strict = options.strict;
    settings.existing = options.noClobber ? ExistingOutputs::Keep : ExistingOutputs::Replace;
    settings.existing = options.ifExists.value_or(settings.existing);
    settings.names = options.names;
    settings.keepDates = options.keepDates;
    settings.maxBytes = options.maxBytes;
    settings.keepGoing = options.keepGoing;
    settings.jobs = options.jobs;
    return request;
}

} // namespace quorvant::cli
