// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include "output_options.h"

#include "base/limits.h"
#include "base/parse_integer.h"
#include "resize/picture_formats.h"
#include "resize/resize_image.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <getopt.h>

namespace quorvant::cli {

namespace {

// A command line as it is read: the rows write into `line`, or, for the options that mean
// something only together, into the fields below it, which become the request once every option
// is read (finished).
struct Reading
{
    // The parts of the result the rows write directly: the request's settings, the tool's inputs,
    // and the help and version flags.
    CommandLine line;
    // The ways of sizing, one of which is given.
    std::optional<int> width;
    // Held apart from width so that finished can refuse one given without the other.
    std::optional<int> height;
    // Already within kMinPercent to kMaxPercent when set; finished passes it to
    // TargetRule::percent for both sides.
    std::optional<int> percent;
    std::optional<PixelSize> fit;
    // Only recorded here; finished refuses it beside --width and --height, and otherwise hands it
    // to the fit or percent rule.
    bool shrinkOnly = false;
    // Kept apart from the metadata setting so that --keep-gps and --keep-metadata work in either
    // order; finished raises AllButGps to All only after every option is read.
    bool keepGps = false;
    // --no-clobber and --if-exists are kept apart so finished can refuse a pair that disagrees and
    // still allow both naming skip.
    bool noClobber = false;
    std::optional<ExistingOutputs> ifExists;

    // Shorthand for the settings inside the request, which most rows write.
    ResizeSettings &settings() { return line.request.settings; }
};

// An option as it was given: named by its long name however it was written, as messages name it.
struct Given
{
    std::string option; // "--width"
    std::string value;  // empty for an option that takes none
};

// Pixel sizes follow the window's pixel edits: any text ParseInteger takes, at most 5000.
int checkedPixels(const Given &given)
{
    // An empty optional means the text is not an integer, which gets its own message before any
    // range is checked.
    const auto value = tryParseInteger(given.value);
    if (!value)
        throw UsageError{given.option + ": " + notAnIntegerMessage(given.value)};
    // The upper bound is tested first, so a value above MaxTargetSize gets kTooLargeMessage
    // whatever else is wrong with it.
    if (*value > MaxTargetSize)
        throw UsageError{given.option + ": " + std::string(kTooLargeMessage)};
    if (*value <= 0)
        throw UsageError{given.option + ": " + std::string(kTooSmallMessage)};
    return *value;
}

// Both bounds are inclusive, and one message covers both a non-number and a number out of range:
// "--quality 0" with 1 to 100 reads "--quality takes a whole number from 1 to 100, not '0'".
int checkedNumber(const Given &given, int low, int high)
{
    const auto value = tryParseInteger(given.value);
    if (!value || *value < low || *value > high)
        throw UsageError{given.option + " takes a whole number from " + std::to_string(low) +
                         " to " + std::to_string(high) + ", not '" + given.value + "'"};
    return *value;
}

// "WxH" as ImageMagick and vipsthumbnail write a box: two decimal sizes around an "x".
PixelSize checkedBox(const Given &given)
{
    // It is declared to return PixelSize so that every failing branch can write "return fail();",
    // though it always throws.
    const auto fail = [&]() -> PixelSize {
        throw UsageError{given.option + " takes WxH, each a whole number from 1 to " +
                         std::to_string(MaxTargetSize) + " (as in 1920x1080), not '" +
                         given.value + "'"};
    };
    const std::string_view text = given.value;
    // The value is split at the first x in either case; in "1920x1080x5" the height side is
    // "1080x5", which is not all digits, so it fails.
    const auto x = text.find_first_of("xX");
    if (x == std::string::npos)
        return fail();
    // A side that is empty, longer than nine digits or holds anything but digits, a sign included,
    // becomes 0, which the range test below refuses; nine digits at most keeps std::stoi within
    // int.
    const auto side = [&](std::string_view digits) {
        if (digits.empty() || digits.size() > 9 ||
            !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        return std::stoi(std::string(digits));
    };
    const int width = side(text.substr(0, x));
    const int height = side(text.substr(x + 1));
    // "0x600" fails on width 0; "1920X1080" passes as 1920 by 1080.
    if (width < 1 || width > MaxTargetSize || height < 1 || height > MaxTargetSize)
        return fail();
    return {width, height};
}

// The scalers' words, each but the last followed by `between` and the one before the last by
// `beforeLast`: "nearest|lanczos", "nearest or lanczos".
std::string scalerWords(std::string_view between, std::string_view beforeLast)
{
    std::string words;
    const auto rows = scalerRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // The last word takes beforeLast and the others take between, so three words a, b and c
        // with ", " and " or " give "a, b or c".
        if (i > 0)
            words += i + 1 == rows.size() ? beforeLast : between;
        words += rows[i].word;
    }
    return words;
}

// scalingFilterNamed returns an empty optional for an unknown word, and the message lists every
// word the table knows.
ScalingFilter checkedFilter(const Given &given)
{
    if (const auto filter = scalingFilterNamed(given.value))
        return *filter;
    throw UsageError{given.option + " takes " + scalerWords(", ", " or ") + ", not '" +
                     given.value + "'"};
}

// Help made from a table, laid out as the help's own lines are: at most 56 characters, which
// the description's column (23) makes 79.
std::string wrapped(std::string_view text)
{
    // The help column (23) plus kWidth comes to 79 characters a line.
    constexpr std::size_t kWidth = 56;
    std::string lines, line;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        // A word is moved to a new line only when the line already holds something, so a single
        // word longer than kWidth still stands alone on its own line.
        if (!line.empty() && line.size() + 1 + word.size() > kWidth) {
            lines += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + std::string(word);
    }
    // The last line has no newline after it; usageText adds the one that ends each option.
    return lines + line;
}

// --filter's help: each scaler by its word, the default marked.
std::string filterHelp()
{
    std::string help = "how pictures are scaled:";
    for (const ScalerRow &row : scalerRows()) {
        // The first row is told apart by its address in the table: it follows the colon after a
        // space, and the others follow a semicolon.
        help += (&row == scalerRows().data() ? " " : "; ") + std::string(row.word);
        // The default is found by comparing with a default-built ResizeSettings, so the mark
        // follows any change to that default.
        if (row.filter == ResizeSettings{}.filter)
            help += " (the default)";
        help += " " + std::string(row.help);
    }
    // The lines are joined with "\n", which usageText turns into indented lines under the help
    // column.
    return wrapped(help);
}

// --name's help, naming the formats whose outputs take JPEG's extension.
std::string nameHelp()
{
    std::string others;
    for (const PictureFormat &format : pictureFormats()) {
        // JPEG is left out by its address, so the text reads "{ext} (the output's: <JPEG's first
        // extension> for <every other label>)".
        if (&format != &jpegFormat())
            others += (others.empty() ? "" : ", ") + std::string(format.label);
    }
    return wrapped("name each output by PATTERN, from the tokens {name} (the source's name "
                   "without extension), {ext} (the output's: " +
                   std::string(jpegFormat().extensions.front()) + " for " + others +
                   "), {width}, {height} (the output's size) and {n} (the photo's place in the "
                   "run, from 1), as in {name}-{width}.{ext}");
}

// One option: its names, the name of its value in the help (none for an option that takes
// none), its help as laid out in lines, and what it writes.
struct OptionRow
{
    // The long name without its dashes, also used as getopt_long's name and in every message.
    std::string name;
    // 0 for an option that has only a long name.
    char shortName = 0;
    // Empty means the option takes no value; parseOptions derives no_argument or required_argument
    // and the ":" in the short list from this field.
    std::string value;
    std::string help;
    // A plain function pointer, which the table's capture-free lambdas convert to; it may throw
    // UsageError.
    void (*set)(Reading &, const Given &);
};

// Every option once, in the order --help lists them.
const std::vector<OptionRow> &optionRows()
{
    // Built once on first use. Row order sets both the order of --help and the codes of the
    // options without a short name, so moving a row renumbers them.
    static const std::vector<OptionRow> rows = {
        {"width", 'W', "W", "target width in pixels (1 to 5000)",
         [](Reading &r, const Given &g) { r.width = checkedPixels(g); }},
        {"height", 'H', "H", "target height in pixels (1 to 5000)",
         [](Reading &r, const Given &g) { r.height = checkedPixels(g); }},
        {"percent", 'p', "P", "scale each photo to P percent of its own size (0 to 1000)",
         [](Reading &r, const Given &g) {
             // The help text's range and kMinPercent and kMaxPercent are separate, so the two must
             // be changed together.
             r.percent = checkedNumber(g, kMinPercent, kMaxPercent);
         }},
        {"fit", 0, "WxH",
         "scale each photo to fit within W x H pixels (each 1 to\n"
         "5000), keeping its shape: 1920x1080 makes a 4000 x 3000\n"
         "photo 1440 x 1080 and a 3000 x 4000 one 810 x 1080",
         [](Reading &r, const Given &g) { r.fit = checkedBox(g); }},
        {"shrink-only", 0, "",
         "with --fit or --percent: a photo that would get larger\n"
         "keeps its own size",
         [](Reading &r, const Given &) { r.shrinkOnly = true; }},
        {"dest", 'd', "DIR", "destination folder; it must exist",
         [](Reading &r, const Given &g) { r.line.inputs.destination = g.value; }},
        {"quality", 0, "Q", "JPEG quality of the outputs, 1 to 100 (default 90)",
         [](Reading &r, const Given &g) { r.settings().quality = checkedNumber(g, 1, 100); }},
        {"filter", 0, scalerWords("|", "|"), filterHelp(),
         [](Reading &r, const Given &g) { r.settings().filter = checkedFilter(g); }},
        {"keep-metadata", 0, "",
         "keep each photo's Exif (camera, dates, exposure), XMP and\n"
         "IPTC; its thumbnail and GPS position are left out, and the\n"
         "orientation and pixel size describe the output",
         [](Reading &r, const Given &) { r.settings().metadata = MetadataToKeep::AllButGps; }},
        {"keep-gps", 0, "", "with --keep-metadata: keep the GPS position too",
         [](Reading &r, const Given &) { r.keepGps = true; }},
        {"name", 0, "PATTERN", nameHelp(),
         [](Reading &r, const Given &g) {
             // checkedNamePattern throws UsageError, naming the option, for a pattern the name
             // code refuses.
             r.settings().names = checkedNamePattern(g.option, g.value);
         }},
        {"if-exists", 0, "replace|skip|number",
         "an output whose name is taken: replace that file (the\n"
         "default), skip the photo, or add a number, \"name (1).jpg\"",
         [](Reading &r, const Given &g) {
             // --if-exists with --no-clobber is settled only in finished, after every option is
             // read.
             r.ifExists = checkedExistingOutputs(g.option, g.value);
         }},
        {"no-clobber", 0, "",
         "never replace an existing file: a photo whose output is\n"
         "there already is skipped, and the run goes on (the same\n"
         "as --if-exists skip)",
         [](Reading &r, const Given &) { r.noClobber = true; }},
        {"keep-dates", 0, "", "give each output its photo's modification and access time",
         [](Reading &r, const Given &) { r.settings().keepDates = true; }},
        {"max-size", 0, "SIZE",
         "keep each output within SIZE bytes (500K, 2M: K and M\n"
         "are thousands, KiB and MiB powers of 1024) by taking the\n"
         "highest quality up to --quality that fits; a photo that\n"
         "does not fit at quality 1 is written so, with a warning\n"
         "(with --strict it fails)",
         [](Reading &r, const Given &g) {
             // Sizes such as 500K or 2MiB are turned into bytes in output_options.cpp.
             r.settings().maxBytes = checkedByteSize(g.option, g.value);
         }},
        {"jobs", 'j', "N", "photos worked on at once (default: the number of cores)",
         [](Reading &r, const Given &g) { r.settings().jobs = checkedNumber(g, 1, 256); }},
        {"quiet", 'q', "",
         "print nothing on success: no progress, no closing line,\n"
         "no note of a skipped photo (warnings and failures stay)",
         [](Reading &r, const Given &) { r.line.inputs.quiet = true; }},
        {"print-outputs", 'v', "",
         "print each output's path as it is written, one a line,\n"
         "quoted as ls quotes names (no closing line then)",
         [](Reading &r, const Given &) { r.line.inputs.printOutputs = true; }},
        {"recursive", 'r', "",
         "a FILE that is a folder stands for every picture under it\n"
         "(hidden files and folders left out, links to folders not\n"
         "followed), in path order; the outputs keep the folders\n"
         "below it: -r -d out pics/2024 writes out/2024/May/a.jpg",
         [](Reading &r, const Given &) { r.line.inputs.recursive = true; }},
        {"files-from", 0, "LIST",
         "resize the files named in LIST too (\"-\": standard input),\n"
         "one a line",
         [](Reading &r, const Given &g) { r.line.inputs.filesFrom = g.value; }},
        {"null", '0', "",
         "lists are NUL-separated, as find -print0 writes them: the\n"
         "names in LIST, and with -v the paths printed, as they are",
         [](Reading &r, const Given &) { r.line.inputs.nulSeparated = true; }},
        {"keep-going", 0, "",
         "go on past a photo that fails: write every photo that\n"
         "can be written, report each failure, and exit with 1",
         [](Reading &r, const Given &) { r.settings().keepGoing = true; }},
        {"strict", 0, "",
         "fail a photo that would be written with a warning (one\n"
         "the decoder had to patch up, or whose metadata could not\n"
         "be kept) instead of writing it",
         [](Reading &r, const Given &) { r.settings().strict = true; }},
        {"ignore-orientation", 0, "",
         "resize each photo as stored, not turned upright by its\n"
         "Exif orientation (--percent and --fit then take the\n"
         "stored sides; a kept orientation tag stays as it was)",
         [](Reading &r, const Given &) { r.settings().ignoreOrientation = true; }},
        // The first of --help and --version stands.
        {"help", 0, "", "show this help and exit",
         [](Reading &r, const Given &) { r.line.help = !r.line.version; }},
        {"version", 0, "", "show the version and exit",
         [](Reading &r, const Given &) { r.line.version = !r.line.help; }},
    };
    return rows;
}

// The code getopt_long returns for an option: its short name, or a number past any character.
int codeOf(const OptionRow &row)
{
    // Options with only a long name get 256 plus their row index, which no char code reaches:
    // --fit, the fourth row, is 259.
    return row.shortName != 0 ? row.shortName : 256 + static_cast<int>(&row - optionRows().data());
}

const OptionRow *rowOf(int code)
{
    // A linear search over the table; an unknown code yields nullptr.
    const auto &rows = optionRows();
    const auto found =
        std::ranges::find_if(rows, [&](const OptionRow &o) { return codeOf(o) == code; });
    return found == rows.end() ? nullptr : &*found;
}

// Options are named in messages by their long names, however they were given.
std::string longName(int code)
{
    const OptionRow *row = rowOf(code);
    // A code that names no row is shown as a short option, "-x".
    return row ? "--" + row->name : std::string("-") + static_cast<char>(code);
}

// What getopt_long refused, said as the tool says it. `argument` is the word it stopped at
// when that was a long option.
std::string refusal(int optopt, std::string_view argument)
{
    // A nonzero optopt names a short option; when it names a row, the option was given a value it
    // does not take, since a missing value comes back as ':' instead.
    if (optopt != 0) {
        if (rowOf(optopt))
            return "option '" + longName(optopt) + "' takes no value";
        return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
    }
    // "--qual=80" is reduced to "--qual" before matching.
    const std::string_view given = argument.substr(0, argument.find('='));
    // The two leading dashes are dropped; a word shorter than two characters leaves an empty
    // prefix.
    const std::string_view typed = given.substr(std::min<std::size_t>(2, given.size()));
    std::string candidates;
    int matches = 0;
    for (const OptionRow &o : optionRows()) {
        if (o.name.starts_with(typed))
            candidates += std::string(matches++ ? ", " : "") + "--" + o.name;
    }
    // "--keep" matches keep-metadata, keep-gps, keep-dates and keep-going, so it is reported as
    // ambiguous with all four listed; an empty prefix would match every row, so it is reported as
    // unknown instead.
    if (matches > 1 && !typed.empty())
        return "option '" + std::string(given) + "' is ambiguous: " + candidates;
    return "unknown option '" + std::string(given) + "'";
}

// Exactly one way of sizing, and options that only mean something beside another; then the
// request they make together.
CommandLine finished(Reading r)
{
    ToolInputs &inputs = r.line.inputs;
    ResizeSettings &settings = r.settings();
    // A lone --width or --height counts as a way of sizing, so it meets the conflict check first
    // and then "go together".
    const bool pixels = r.width || r.height;
    const int ways = (pixels ? 1 : 0) + (r.percent ? 1 : 0) + (r.fit ? 1 : 0);
    // Conflicts are checked before missing parts: "--width 800 --percent 50" gives "give one way
    // of sizing", not "--width and --height go together".
    if (ways > 1)
        throw UsageError{"give one way of sizing: --width and --height, --percent or --fit"};
    if (pixels && !(r.width && r.height))
        throw UsageError{"--width and --height go together"};
    if (ways == 0)
        throw UsageError{"give the new size: --width and --height, --percent or --fit"};
    if (r.shrinkOnly && pixels)
        throw UsageError{"--shrink-only goes with --fit or --percent, not with an exact size"};
    // Metadata is still AllButGps or None here, because All is set only below.
    if (r.keepGps && settings.metadata == MetadataToKeep::None)
        throw UsageError{"--keep-gps goes with --keep-metadata"};
    // Both options together are allowed only when --if-exists says skip, which is the same
    // request.
    if (r.noClobber && r.ifExists && *r.ifExists != ExistingOutputs::Keep)
        throw UsageError{"--no-clobber is --if-exists skip: give one of them"};
    if (inputs.destination.empty())
        throw UsageError{"give the destination folder with --dest"};
    // -0 changes only the LIST that is read and the paths that are printed, so it needs one of
    // them.
    if (inputs.nulSeparated && !inputs.filesFrom && !inputs.printOutputs)
        throw UsageError{"-0 goes with --files-from or --print-outputs"};
    // Files named in --files-from are not yet read here, so giving that option is enough.
    if (inputs.files.empty() && !inputs.filesFrom)
        throw UsageError{"no photo to resize"};

    RunRequest &request = r.line.request;
    // Exactly one of the three ways remains by now, so the last branch may dereference width and
    // height.
    if (r.fit)
        request.target = TargetRule::fit(*r.fit, r.shrinkOnly);
    else if (r.percent)
        request.target = TargetRule::percent(*r.percent, *r.percent, r.shrinkOnly);
    else
        request.target = TargetRule::exact(*r.width, *r.height);
    if (r.keepGps)
        settings.metadata = MetadataToKeep::All;
    // Without --if-exists, --no-clobber gives Keep and nothing gives Replace; with it, its own
    // choice stands.
    settings.existing =
        r.ifExists.value_or(r.noClobber ? ExistingOutputs::Keep : ExistingOutputs::Replace);
    // The folder's path is derived from the text as given; its existence is not checked here.
    request.folderPath = destinationFolderPath(inputs.destination);
    return std::move(r.line);
}

} // namespace

// Built from the same rows the parser reads, so every option in the table appears in the help.
std::string usageText()
{
    std::string text =
        "Usage: quorvant-resize --width W --height H --dest DIR [OPTION]... FILE...\n"
        "  or:  quorvant-resize --percent P --dest DIR [OPTION]... FILE...\n"
        "  or:  quorvant-resize --fit WxH --dest DIR [OPTION]... FILE...\n"
        "Resize JPEG photographs (see --filter) and save them as JFIF (quality 90\n"
        "unless --quality says otherwise), upright (turned by their Exif orientation) and\n"
        "with their colour profile; no other metadata is kept unless --keep-metadata is\n"
        "given. Each output takes its source's file name in DIR (\"Copy <name>\" where it\n"
        "would be the source itself), or the name --name makes; an existing file of that\n"
        "name is replaced, unless --if-exists or --no-clobber says otherwise.\n"
        "\n";
    // "  -W, --width W" and its help from column 23, or below it when the names reach that far.
    constexpr std::size_t kHelpColumn = 23;
    for (const OptionRow &row : optionRows()) {
        // Long-only options are indented six spaces, the width of "  -W, ", so that all long names
        // line up.
        std::string names = row.shortName ? std::string("  -") + row.shortName + ", " : "      ";
        names += "--" + row.name + (row.value.empty() ? "" : " " + row.value);
        // Two spaces at least must separate the names from the help: "  -d, --dest DIR" is 16
        // characters and stays on its line, and a longer entry is moved down with its help
        // starting on a new line at column 23.
        const bool below = names.size() + 2 > kHelpColumn;
        text += below ? names + "\n" + std::string(kHelpColumn, ' ')
                      : names + std::string(kHelpColumn - names.size(), ' ');
        // Each line break in a row's help continues under column 23.
        for (const char c : row.help)
            text += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
        text += "\n";
    }
    return text +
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

CommandLine parseOptions(const std::vector<std::string> &arguments, int defaultJobs)
{
    // The default job count is set before the options are read, so --jobs overrides it.
    Reading reading;
    reading.settings().jobs = defaultJobs;

    // "-": files come back in their places whatever POSIXLY_CORRECT says, as code 1; ":": a
    // missing value is told apart from an unknown option.
    std::string shortOptions = "-:";
    // The flag pointer is null, so getopt_long returns each row's codeOf for its long form, the
    // same code rowOf looks up.
    std::vector<option> longOptions;
    for (const OptionRow &o : optionRows()) {
        const bool takesValue = !o.value.empty();
        if (o.shortName)
            (shortOptions += o.shortName) += takesValue ? ":" : "";
        longOptions.push_back(
            {o.name.c_str(), takesValue ? required_argument : no_argument, nullptr, codeOf(o)});
    }
    // getopt_long stops at this all-zero entry.
    longOptions.push_back({});

    // getopt_long needs writable char pointers and may reorder argv, so it works on a copy;
    // `words` owns the text argv points into and must outlive the loop.
    std::vector<std::string> words = arguments;
    // A program name at index 0, since getopt_long starts reading at index 1.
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
        // Code 1 is a word that is not an option, kept in its place among the files because the
        // short list starts with "-".
        if (code == 1)
            reading.line.inputs.files.emplace_back(optarg);
        else if (code == ':')
            throw UsageError{"option '" + longName(optopt) + "' needs a value"};
        else if (code == '?')
            throw UsageError{refusal(optopt, argv[optind - 1])};
        else if (const OptionRow *row = rowOf(code))
            row->set(reading, {longName(code), optarg ? optarg : ""});
    }
    // After "--": files, whatever they start with.
    for (int i = optind; i < argc; ++i)
        reading.line.inputs.files.emplace_back(argv[i]);

    // --help and --version bypass finished, so they work without a size, a destination or files.
    if (reading.line.help || reading.line.version)
        return std::move(reading.line);
    return finished(std::move(reading));
}

} // namespace quorvant::cli
