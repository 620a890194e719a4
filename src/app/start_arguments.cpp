// SPDX-License-Identifier: GPL-3.0-or-later
#include "start_arguments.h"

#include "about/about.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <utility>

namespace quorvant {
namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? char(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// "<scheme>://" with a scheme of letters, digits, "+", "-" and "." that starts with a letter.
bool looksLikeUri(std::string_view arg)
{
    const auto colon = arg.find("://");
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(arg[0]))
        return false;
    for (const char c : arg.substr(0, colon)) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

struct UriPath
{
    std::optional<std::string> path;
    const char *reason = nullptr;
};

// The local path of a "file:" URI: "file:///p", "file://localhost/p" or "file:/p".
UriPath localPathOfFileUri(std::string_view uri)
{
    std::string_view rest = uri.substr(5); // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::string_view host = rest.substr(0, rest.find('/'));
        const bool local =
            host.empty() || (host.size() == 9 && startsWithNoCase(host, "localhost"));
        if (!local)
            return {{}, "a file on another machine"};
        rest.remove_prefix(host.size());
    }
    if (!rest.starts_with('/'))
        return {{}, "not a valid file URI"};
    // A file manager escapes "?" and "#" in names; bare ones would start a query or a fragment,
    // which name no file.
    if (rest.find_first_of("?#") != std::string_view::npos)
        return {{}, "not a valid file URI"};
    std::string path;
    path.reserve(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Two hex digits: from_chars takes no sign into an unsigned value.
        const std::string_view digits = rest.substr(i + 1, 2);
        unsigned byte = 0;
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), byte, 16);
        // An escaped NUL would end the path early when it is opened: a different file.
        if (digits.size() != 2 || error != std::errc() || end != digits.data() + 2 || byte == 0)
            return {{}, "not a valid file URI"};
        path += char(byte);
        i += 2;
    }
    return {path};
}

// The path made absolute without changing the file it names. "." steps and doubled "/" go, as
// they name the same folder whatever it is; ".." steps stay: after a symbolic link ".." leads
// to the link's target's parent, not back to the folder the link is in, so only the kernel can
// say where it leads. A trailing "/" stays too: it asks for a folder.
std::string absoluteAsGiven(const std::string &path, const std::string &workingFolder)
{
    const bool relative = !path.starts_with('/');
    if (relative && workingFolder.empty())
        return path;
    const std::string joined = relative ? workingFolder + "/" + path : path;
    const std::string_view steps = joined;
    std::string result;
    bool folder = false; // the last step named the folder before it: "/" or "/." at the end
    for (std::size_t start = 0;;) {
        const std::size_t slash = steps.find('/', start);
        const std::string_view step = steps.substr(start, slash - start);
        folder = step.empty() || step == ".";
        if (!folder)
            (result += '/') += step;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    if (result.empty() || folder)
        result += '/';
    return result;
}

// Qt's own options, which QApplication takes out of the command line: those of Qt's GUI, of its
// widgets and of its X11 platform. Qt takes them with one dash or two.
enum class QtOption { None, Flag, WithValue };

QtOption qtOption(std::string_view arg)
{
    static constexpr std::string_view withValue[] = {"platform",
                                                     "platformpluginpath",
                                                     "platformtheme",
                                                     "plugin",
                                                     "qwindowgeometry",
                                                     "geometry",
                                                     "qwindowtitle",
                                                     "title",
                                                     "qwindowicon",
                                                     "icon",
                                                     "session",
                                                     "display",
                                                     "name",
                                                     "style",
                                                     "stylesheet"};
    static constexpr std::string_view flags[] = {"reverse", "widgetcount", "testability",
                                                 "nograb",  "dograb",      "sync"};
    if (arg.starts_with("--"))
        arg.remove_prefix(1);
    if (!arg.starts_with('-'))
        return QtOption::None;
    arg.remove_prefix(1);
    // The options that take their value after "=" as well.
    if (arg.starts_with("qmljsdebugger=") || arg.starts_with("style=") ||
        arg.starts_with("stylesheet="))
        return QtOption::Flag;
    for (const std::string_view name : withValue) {
        if (arg == name)
            return QtOption::WithValue;
    }
    for (const std::string_view name : flags) {
        if (arg == name)
            return QtOption::Flag;
    }
    return QtOption::None;
}
} // namespace

StartRequest readStartArguments(const std::vector<std::string> &arguments,
                                const std::string &workingFolder)
{
    using Action = StartRequest::Action;
    StartRequest request;
    bool optionsEnded = false;
    bool qtValue = false; // the argument is the value of one of Qt's options
    for (const std::string &arg : arguments) {
        if (std::exchange(qtValue, false) || arg.empty())
            continue;
        if (const QtOption qt = optionsEnded ? QtOption::None : qtOption(arg);
            qt != QtOption::None) {
            qtValue = qt == QtOption::WithValue;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                optionsEnded = true;
            } else if (request.action == Action::ShowHelp ||
                       request.action == Action::ShowVersion) {
                // the first of --help and --version stands
            } else if (arg == "--help" || arg == "-h" || arg == "--version") {
                request.action = arg == "--version" ? Action::ShowVersion : Action::ShowHelp;
                request.usageError.clear();
            } else if (request.action != Action::BadUsage) {
                request.action = Action::BadUsage;
                request.usageError = "unknown option '" + arg + "'";
            }
            continue;
        }
        if (startsWithNoCase(arg, "file:")) {
            const UriPath uri = localPathOfFileUri(arg);
            if (uri.path)
                request.files.push_back(absoluteAsGiven(*uri.path, workingFolder));
            else
                request.skipped.push_back(arg + ": " + uri.reason);
        } else if (looksLikeUri(arg)) {
            request.skipped.push_back(arg + ": not a local file");
        } else {
            request.files.push_back(absoluteAsGiven(arg, workingFolder));
        }
    }
    return request;
}

std::string startUsageText()
{
    return "Usage: quorvant [OPTION]... [FILE]...\n"
           "Resize JPEG photographs by nearest neighbour and save them as JFIF at quality 90:\n"
           "one at a time with a preview, or a batch shown as thumbnails.\n"
           "\n"
           "The window opens with one FILE chosen as \"Select File ...\" chooses it, or with\n"
           "several chosen as \"Select Multiple Files ...\" does. A FILE is a path, taken from\n"
           "the working folder when relative, or a file:// URI.\n"
           "\n"
           "  -h, --help       show this help and exit\n"
           "      --version    show the version and exit\n"
           "\n"
           "Qt's own options, such as -platform NAME and -style NAME, are also taken.\n"
           "quorvant-resize resizes from the command line, for scripts.\n";
}

std::string startVersionText()
{
    return std::string("quorvant ") + kVersion + "\n" + kLicenceLines;
}

} // namespace quorvant
