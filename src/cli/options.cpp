#include "options.h"

#include "output_options.h"

#include "resize/resize_image.h"
#include "sizing/limits.h"
#include "sizing/parse_integer.h"

#include <algorithm>
#include <iterator>
#include <string_view>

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
    if (options.files.empty())
        throw UsageError{"no photo to resize"};
}

} // namespace

std::string usageText()
{
    return "Usage: quorvant-resize --width W --height H --dest DIR [OPTION]... FILE...\n"
           "  or:  quorvant-resize --percent P --dest DIR [OPTION]... FILE...\n"
           "  or:  quorvant-resize --fit WxH --dest DIR [OPTION]... FILE...\n"
           "Resize JPEG photographs by nearest neighbour and save them as JFIF (quality 90\n"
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
           "      --keep-metadata  keep each photo's Exif (camera, dates, exposure), XMP and\n"
           "                       IPTC; its thumbnail and GPS position are left out, and the\n"
           "                       orientation and pixel size describe the output\n"
           "      --keep-gps       with --keep-metadata: keep the GPS position too\n"
           "      --name PATTERN   name each output by PATTERN, from the tokens {name} (the\n"
           "                       source's name without extension), {ext}, {width},\n"
           "                       {height} (the output's size) and {n} (the photo's place\n"
           "                       in the run, from 1), as in {name}-{width}.{ext}\n"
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
           "  -q, --quiet          no progress display\n"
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
           "photo that fails; the photos before it are written. A run whose outputs would\n"
           "replace one of its own photos, or one another, writes nothing. SIGINT, SIGTERM\n"
           "and SIGHUP stop the run, leaving only complete outputs.\n"
           "Exit status: 0 when every photo was resized (or skipped), 1 when one failed,\n"
           "2 for bad usage, 128+N when stopped by signal N.\n";
}

Options parseOptions(const std::vector<std::string> &arguments, int defaultJobs)
{
    Options options;
    options.jobs = defaultJobs;
    const std::pair<const char *, bool Options::*> flags[] = {
        {"--help", &Options::help},
        {"--version", &Options::version},
        {"-q", &Options::quiet},
        {"--quiet", &Options::quiet},
        {"--strict", &Options::strict},
        {"--shrink-only", &Options::shrinkOnly},
        {"--keep-metadata", &Options::keepMetadata},
        {"--keep-gps", &Options::keepGps},
        {"--no-clobber", &Options::noClobber},
        {"--ignore-orientation", &Options::ignoreOrientation},
        {"--keep-dates", &Options::keepDates},
    };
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
        bool isFlag = false;
        for (const auto &[flagName, member] : flags) {
            if (arg == flagName)
                isFlag = options.*member = true;
        }
        if (isFlag)
            continue;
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
        static const std::string valued[] = {"--width",     "--height",  "--percent", "--fit",
                                             "--dest",      "--jobs",    "--quality", "--name",
                                             "--if-exists", "--max-size"};
        if (std::ranges::find(valued, name) == std::end(valued))
            throw UsageError{"unknown option '" + arg + "'"};
        if (!value) {
            if (i + 1 >= arguments.size())
                throw UsageError{"option '" + name + "' needs a value"};
            value = arguments[++i];
        }
        if (name == "--width")
            options.width = checkedPixels(name, *value);
        else if (name == "--height")
            options.height = checkedPixels(name, *value);
        else if (name == "--percent")
            options.percent = checkedNumber(name, *value, kMinPercent, kMaxPercent);
        else if (name == "--fit")
            options.fit = checkedBox(name, *value);
        else if (name == "--dest")
            options.destination = *value;
        else if (name == "--quality")
            options.quality = checkedNumber(name, *value, 1, 100);
        else if (name == "--name")
            options.names = checkedNamePattern(name, *value);
        else if (name == "--if-exists")
            options.ifExists = checkedExistingOutputs(name, *value);
        else if (name == "--max-size")
            options.maxBytes = checkedByteSize(name, *value);
        else
            options.jobs = checkedNumber(name, *value, 1, 256);
    }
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
    if (options.keepMetadata)
        settings.metadata = options.keepGps ? MetadataToKeep::All : MetadataToKeep::AllButGps;
    settings.ignoreOrientation = options.ignoreOrientation;
    settings.strict = options.strict;
    settings.existing = options.noClobber ? ExistingOutputs::Keep : ExistingOutputs::Replace;
    settings.existing = options.ifExists.value_or(settings.existing);
    settings.names = options.names;
    settings.keepDates = options.keepDates;
    settings.maxBytes = options.maxBytes;
    settings.jobs = options.jobs;
    return request;
}

} // namespace quorvant::cli
