// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line of the window program, read before any window exists. Plain C++: it is
// linked and tested without Qt, and runs under the sanitizers with the engine.

#include <string>
#include <vector>

namespace quorvant {

// What `quorvant ARGUMENT...` asks for.
struct StartRequest
{
    enum class Action {
        OpenWindow,
        ShowHelp,
        ShowVersion,
        BadUsage,
    };
    Action action = Action::OpenWindow;
    // The photos named, as local paths in the order given: absolute and free of "." steps and
    // doubled "/", unless no working folder was known. ".." steps stay as given: after a
    // symbolic link they lead where the kernel says, which a path cut short lexically may not.
    std::vector<std::string> files;
    // Arguments that name no local file, each with why: "<argument>: <reason>". They are left
    // out of `files`; the others still open.
    std::vector<std::string> skipped;
    // For BadUsage: what is wrong, to print before the hint to --help.
    std::string usageError;
};

// Turns the arguments (without the program's name) into a StartRequest.
//
// - "--help" or "-h" anywhere before a "--" asks for the help text, "--version" for the
//   version; the first of them wins, even over an unknown option, so that both work on the raw
//   command line before Qt has taken its own options (-platform, -style...) out of it.
// - Qt's own options (-platform NAME, -style NAME, -reverse, ... with one dash or two) are left
//   to Qt with their values, so that an unknown option is told before Qt looks for a display.
// - Any other argument that starts with "-" (but "-" itself) is an unknown option: BadUsage.
//   After "--" every argument is a file, whatever it starts with.
// - An argument that starts with "file:" is a file URI: its percent-escapes are decoded byte
//   for byte (a name need not be UTF-8), and only an empty host or "localhost" is this machine.
//   A URI of another scheme ("<scheme>://...", such as sftp:// or http://), a file URI of
//   another machine or one that cannot be decoded (a bad escape, an escaped NUL byte, a "?"
//   or "#" part) goes to `skipped`.
// - Anything else is a path, taken from `workingFolder` when relative. ":" and "\" are
//   ordinary characters in it ("a:b.jpg" is a file in the working folder); a relative path
//   that starts like "<scheme>://" needs "./" in front. Empty arguments are passed over.
//
// Whether a file exists is not looked at here: a missing file is reported as the file dialog's
// choice of it would be.
StartRequest readStartArguments(const std::vector<std::string> &arguments,
                                const std::string &workingFolder);

// `quorvant --help` and `quorvant --version`.
std::string startUsageText();
std::string startVersionText();

} // namespace quorvant
