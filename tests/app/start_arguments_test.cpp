// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_arguments.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvant {
namespace {

using Action = StartRequest::Action;
using Strings = std::vector<std::string>;

// The working folder passed to readStartArguments. Relative arguments are joined to it, and the
// expected paths are built from it.
const std::string kHere = "/home/me/Pictures";

TEST(StartArguments, PathsAndFileUrisBecomeAbsoluteLocalPaths)
{
    // Each case holds one argument and the single absolute path it must give. "." segments and
    // repeated slashes are dropped, while ".." and a trailing "/" are kept.
    const struct
    {
        const char *argument;
        const char *path;
    } cases[] = {
        {"a.jpg", "/home/me/Pictures/a.jpg"},
        {"./a.jpg", "/home/me/Pictures/a.jpg"},
        {"trip/a.jpg", "/home/me/Pictures/trip/a.jpg"},
        // ".." stays: only the kernel knows where it leads after a symbolic link.
        {"../a.jpg", "/home/me/Pictures/../a.jpg"},
        {"link/../a.jpg", "/home/me/Pictures/link/../a.jpg"},
        {"trip//./a.jpg", "/home/me/Pictures/trip/a.jpg"},
        {"/tmp/a.jpg", "/tmp/a.jpg"},
        {"/tmp/x/../a.jpg", "/tmp/x/../a.jpg"},
        {"//tmp/./x/./../a.jpg", "/tmp/x/../a.jpg"},
        // A trailing "/" or "/." asks for a folder, and still does.
        {".", "/home/me/Pictures/"},
        {"a.jpg/.", "/home/me/Pictures/a.jpg/"},
        {"trip/", "/home/me/Pictures/trip/"},
        // ":" and "\" are ordinary characters of a name here.
        {"a:b.jpg", "/home/me/Pictures/a:b.jpg"},
        {"C:\\photo.jpg", "/home/me/Pictures/C:\\photo.jpg"},
        {"-", "/home/me/Pictures/-"},
        // "%" only means an escape inside a URI.
        {"100%20.jpg", "/home/me/Pictures/100%20.jpg"},
        {"./http://x/a.jpg", "/home/me/Pictures/http:/x/a.jpg"},
        // What file managers pass.
        {"file:///tmp/a.jpg", "/tmp/a.jpg"},
        {"file://localhost/tmp/a.jpg", "/tmp/a.jpg"},
        {"FILE://LocalHost/tmp/a.jpg", "/tmp/a.jpg"},
        {"file:/tmp/a.jpg", "/tmp/a.jpg"},
        {"file:///tmp/my%20trip/%C3%A9t%C3%A9.jpg", "/tmp/my trip/\xC3\xA9t\xC3\xA9.jpg"},
        {"file:///tmp/100%25%3f%23.jpg", "/tmp/100%?#.jpg"},
        {"file:///tmp/%e9t%E9.jpg", "/tmp/\xE9t\xE9.jpg"}, // a Latin-1 name, byte for byte
        // Not b.jpg: the kernel refuses a step through a file.
        {"file:///tmp/a.jpg%2F..%2Fb.jpg", "/tmp/a.jpg/../b.jpg"},
        {"file:///tmp/dir/", "/tmp/dir/"},
    };
    for (const auto &c : cases) {
        const StartRequest request = readStartArguments({c.argument}, kHere);
        // Streaming the argument names the failing case, since all cases share one loop.
        EXPECT_EQ(request.action, Action::OpenWindow) << c.argument;
        EXPECT_EQ(request.files, Strings{c.path}) << c.argument;
        EXPECT_TRUE(request.skipped.empty()) << c.argument;
    }
}

TEST(StartArguments, KeepsTheOrderGivenAndPassesOverEmptyArguments)
{
    // The arguments keep their given order and duplicates are kept. Only the empty string is
    // dropped.
    const StartRequest request =
        readStartArguments({"b.jpg", "", "file:///tmp/a.jpg", "b.jpg"}, kHere);
    EXPECT_EQ(request.files,
              (Strings{"/home/me/Pictures/b.jpg", "/tmp/a.jpg", "/home/me/Pictures/b.jpg"}));
    // No arguments still opens the window, with an empty file list.
    EXPECT_EQ(readStartArguments({}, kHere).files, Strings{});
    EXPECT_EQ(readStartArguments({}, kHere).action, Action::OpenWindow);
}

TEST(StartArguments, WithoutAWorkingFolderRelativePathsStayAsGiven)
{
    // An empty working folder joins nothing. Absolute paths and file URIs still resolve as usual.
    EXPECT_EQ(
        readStartArguments({"a.jpg", "../b.jpg", "/tmp/c.jpg", "file:///tmp/d.jpg"}, "").files,
        (Strings{"a.jpg", "../b.jpg", "/tmp/c.jpg", "/tmp/d.jpg"}));
}

// "link" leads to "album/inner", so "link/.." is "album", not the folder the link is in: each
// way of naming the photo through the link must open album/photo.jpg, never the decoy beside
// the link.
TEST(StartArguments, APathThroughASymbolicLinkNamesTheFileTheKernelOpens)
{
    // The folder holds album/inner, the real photo in album, a decoy photo beside the link, and a
    // relative symbolic link from link to album/inner.
    const test::TempDir dir;
    std::filesystem::create_directories(dir.file("album/inner"));
    const test::Bytes album = {'a', 'l', 'b', 'u', 'm'};
    test::writeFile(dir.file("album/photo.jpg"), album);
    test::writeFile(dir.file("photo.jpg"), {'d', 'e', 'c', 'o', 'y'});
    std::filesystem::create_directory_symlink("album/inner", dir.file("link"));
    const char *const arguments[] = {"link/../photo.jpg", "./link/./../photo.jpg",
                                     "link//../photo.jpg"};
    for (const char *argument : arguments) {
        for (const std::string &given :
             {std::string(argument), dir.file(argument), "file://" + dir.file(argument)}) {
            const StartRequest request = readStartArguments({given}, dir.path());
            // ASSERT keeps front() from running on an empty list. The file's bytes, not its path,
            // show which photo was reached.
            ASSERT_EQ(request.files.size(), 1u) << given;
            EXPECT_EQ(test::readFile(request.files.front()), album) << given;
        }
    }
}

TEST(StartArguments, UrisThatNameNoLocalFileAreSkippedWithTheReasonAndTheRestKept)
{
    const struct
    {
        const char *argument;
        const char *reason;
    } cases[] = {
        {"sftp://host/home/me/a.jpg", "not a local file"},
        {"https://example.org/a.jpg", "not a local file"},
        {"smb://server/share/a.jpg", "not a local file"},
        {"file://server/share/a.jpg", "a file on another machine"},
        {"file://localhost.example.org/a.jpg", "a file on another machine"},
        {"file:a.jpg", "not a valid file URI"},
        {"file://", "not a valid file URI"},
        {"file:///tmp/a%zz.jpg", "not a valid file URI"},
        {"file:///tmp/a.jpg%", "not a valid file URI"},
        {"file:///tmp/a.jpg%2", "not a valid file URI"},
        {"file:///tmp/a%+1.jpg", "not a valid file URI"},
        {"file:///tmp/a%-1.jpg", "not a valid file URI"},
        // An escaped NUL would cut the path short: a different file would open.
        {"file:///tmp/a.jpg%00.png", "not a valid file URI"},
        {"file:///tmp/a.jpg?size=2", "not a valid file URI"},
        {"file:///tmp/a.jpg#frag", "not a valid file URI"},
    };
    // The bad URI sits between two valid files. The neighbours must survive, and the skipped entry
    // reads "argument: reason".
    for (const auto &c : cases) {
        const StartRequest request = readStartArguments({"x.jpg", c.argument, "y.jpg"}, kHere);
        EXPECT_EQ(request.action, Action::OpenWindow) << c.argument;
        EXPECT_EQ(request.files, (Strings{"/home/me/Pictures/x.jpg", "/home/me/Pictures/y.jpg"}))
            << c.argument;
        EXPECT_EQ(request.skipped, Strings{std::string(c.argument) + ": " + c.reason});
    }
}

TEST(StartArguments, HelpVersionAndUnknownOptions)
{
    // Each case gives the action and the usage error that are expected. An empty error means none
    // is expected.
    const struct
    {
        Strings arguments;
        Action action;
        const char *error;
    } cases[] = {
        {{"--help"}, Action::ShowHelp, ""},
        {{"-h"}, Action::ShowHelp, ""},
        {{"--version"}, Action::ShowVersion, ""},
        {{"a.jpg", "--version", "b.jpg"}, Action::ShowVersion, ""},
        {{"--version", "--help"}, Action::ShowVersion, ""}, // the first one stands
        {{"--help", "--version"}, Action::ShowHelp, ""},
        // Before Qt has taken its own options out, they must not hide --help.
        {{"-style", "fusion", "--help"}, Action::ShowHelp, ""},
        {{"--bogus", "--version"}, Action::ShowVersion, ""},
        {{"--bogus"}, Action::BadUsage, "unknown option '--bogus'"},
        {{"a.jpg", "-x", "-y"}, Action::BadUsage, "unknown option '-x'"}, // the first one
        {{"--help=yes"}, Action::BadUsage, "unknown option '--help=yes'"},
        {{"--", "--help"}, Action::OpenWindow, ""},
        // Qt's options and their values are Qt's; anything else is told before Qt starts.
        {{"-style", "fusion", "--bogus"}, Action::BadUsage, "unknown option '--bogus'"},
        {{"--platform", "offscreen", "-reverse", "-qmljsdebugger=port:1"}, Action::OpenWindow, ""},
        {{"-style", "--bogus"}, Action::OpenWindow, ""}, // "--bogus" is the style's name
        {{"-stylish"}, Action::BadUsage, "unknown option '-stylish'"},
    };
    for (const auto &c : cases) {
        const StartRequest request = readStartArguments(c.arguments, kHere);
        EXPECT_EQ(request.action, c.action) << c.arguments.front();
        EXPECT_EQ(request.usageError, c.error) << c.arguments.front();
    }
}

TEST(StartArguments, QtOptionsAndTheirValuesAreNoFiles)
{
    // Qt options are recognised with a separate value, as in "-display :1", or an inline one, as
    // in "--style=x". Neither they nor their values become files.
    const StartRequest request =
        readStartArguments({"-platform", "xcb", "a.jpg", "--style=x", "-display", ":1"}, kHere);
    EXPECT_EQ(request.action, Action::OpenWindow);
    EXPECT_EQ(request.files, (Strings{"/home/me/Pictures/a.jpg"}));
}

TEST(StartArguments, AfterDoubleDashEveryArgumentIsAFile)
{
    // Every argument after the first "--" is a file, including one that looks like an option and a
    // second "--".
    const StartRequest request =
        readStartArguments({"a.jpg", "--", "-b.jpg", "--help", "--"}, kHere);
    EXPECT_EQ(request.action, Action::OpenWindow);
    EXPECT_EQ(request.files, (Strings{"/home/me/Pictures/a.jpg", "/home/me/Pictures/-b.jpg",
                                      "/home/me/Pictures/--help", "/home/me/Pictures/--"}));
}

} // namespace
} // namespace quorvant
