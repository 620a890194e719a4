// SPDX-License-Identifier: GPL-3.0-or-later
// The window program's command line, run as a user runs it.

#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvant {
namespace {

// Runs quorvant where no display can be reached: a window would make Qt give up.
test::CommandResult quorvantWithoutDisplay(const std::vector<std::string> &args)
{
    std::vector<std::string> argv{"/usr/bin/env",
                                  "-u",
                                  "DISPLAY",
                                  "-u",
                                  "WAYLAND_DISPLAY",
                                  "QT_QPA_PLATFORM=xcb",
                                  test::binDir() + "/quorvant"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runCommand(argv);
}

TEST(QuorvantCommand, HelpAndVersionNeedNoDisplay)
{
    const auto help = quorvantWithoutDisplay({"--help"});
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: quorvant [OPTION]... [FILE]...\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos);
    EXPECT_EQ(help.err, "");

    // Qt's own options are still on the command line at this point.
    const auto version = quorvantWithoutDisplay({"-style", "fusion", "--version"});
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out.rfind("quorvant " QUORVANT_VERSION "\n"
                                "Copyright (C) ",
                                0),
              0u)
        << version.out;
    EXPECT_NE(version.out.find("License GPLv3+: GNU GPL version 3 or later"), std::string::npos);

    // The control proves the point: without --help, the window is tried and fails.
    EXPECT_NE(quorvantWithoutDisplay({}).exitCode, 0);
}

TEST(QuorvantCommand, BothProgramsTellTheVersionThatIsPackaged)
{
    const auto resize = test::runCommand({test::binDir() + "/quorvant-resize", "--version"});
    EXPECT_EQ(resize.out.substr(0, resize.out.find('\n') + 1),
              "quorvant-resize " QUORVANT_VERSION "\n");
    EXPECT_NE(resize.out.find("License GPLv3+: GNU GPL version 3 or later"), std::string::npos);
}

TEST(QuorvantCommand, UnknownOptionNeedsNoDisplay)
{
    const auto r = quorvantWithoutDisplay({"-style", "fusion", "--bogus"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quorvant: unknown option '--bogus'\n"
                     "Try 'quorvant --help' for more information.\n");
}

TEST(QuorvantCommand, UnknownOptionIsBadUsageOnceQtHasTakenItsOwn)
{
    const auto r =
        test::runCommand({"/usr/bin/env", "QT_QPA_PLATFORM=offscreen",
                          test::binDir() + "/quorvant", "-style", "fusion", "--bogus", "a.jpg"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("quorvant: unknown option '--bogus'\n"
                         "Try 'quorvant --help' for more information.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("-style"), std::string::npos) << r.err;
}

} // namespace
} // namespace quorvant
