// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-resize given folders and lists of files.

#include "cli/inputs.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

// Gives the paths of a tree in the map's key order, which is byte-wise sorted, so the expectations
// below list folders (ending in "/") just before what they hold.
std::vector<std::string> pathsOf(const std::map<std::string, Bytes> &tree)
{
    std::vector<std::string> paths;
    for (const auto &[path, bytes] : tree)
        paths.push_back(path);
    return paths;
}

// A library of three levels with what real ones hold beside the photos: other files, a hidden
// folder of thumbnails, a link that loops back up, a link to a folder elsewhere.
class FolderArgumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Every path below is built on lib, the folder "2024" inside src; the runs name lib and
        // expect its own name to reappear under the destination.
        lib = src.file("2024");
        fs::create_directories(lib + "/June/beach");
        fs::create_directories(lib + "/June/.thumbnails");
        fs::create_directories(lib + "/May");
        fs::create_directories(src.file("elsewhere"));
        // A fresh seed for each photo makes the five photos differ, so a photo written under the
        // wrong name would not match its single run.
        unsigned seed = 1;
        // "/June/scan" has no extension, yet it is a JPEG and is expected in the output.
        for (const char *photo : {"/June/beach/IMG_1.jpg", "/June/beach/IMG_2.jpg", "/June/scan",
                                  "/May/IMG_1.jpg", "/top.jpg"})
            test::writeFile(lib + photo, test::photoJpeg(40, 30, seed++));
        // The hidden folder and hidden file get no output: neither appears in any expected tree.
        test::writeFile(lib + "/June/.thumbnails/IMG_1.jpg", test::photoJpeg(8, 6, 9));
        test::writeFile(lib + "/.cover.jpg", test::photoJpeg(8, 6, 9));
        test::writeFile(src.file("elsewhere/far.jpg"), test::photoJpeg(8, 6, 9));
        // A text file and a file named .jpg that holds a bitmap are both absent from the expected
        // trees.
        test::writeFile(lib + "/June/notes.txt", Bytes{'h', 'i', '\n'});
        test::writeFile(lib + "/June/bitmap.jpg", test::bitmapBytes());
        // "../.." from June/beach leads back to lib, a loop; it and the link to elsewhere are not
        // followed, since far.jpg never shows up.
        fs::create_directory_symlink("../..", lib + "/June/beach/up");
        fs::create_directory_symlink(src.file("elsewhere"), lib + "/June/far");
    }

    test::TempDir src, dest;
    std::string lib;
};

TEST_F(FolderArgumentTest, TreeKeepsItsShapeWithTheBytesOfSingleRuns)
{
    const auto result = test::runResizeTool({"-r", "--percent", "50", "-d", dest.path(), lib});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Image(s) Resized!\n");
    const auto tree = test::treeOf(dest.path());
    EXPECT_EQ(pathsOf(tree),
              (std::vector<std::string>{"2024/", "2024/June/", "2024/June/beach/",
                                        "2024/June/beach/IMG_1.jpg", "2024/June/beach/IMG_2.jpg",
                                        "2024/June/scan", "2024/May/", "2024/May/IMG_1.jpg",
                                        "2024/top.jpg"}));
    // top.jpg is not checked here; the loop compares each photo in the tree with the same photo
    // resized on its own, byte for byte.
    for (const char *photo :
         {"June/beach/IMG_1.jpg", "June/beach/IMG_2.jpg", "June/scan", "May/IMG_1.jpg"}) {
        test::TempDir one;
        const std::string source = lib + "/" + photo;
        ASSERT_EQ(test::runResizeTool({"--percent", "50", "-d", one.path(), source}).exitCode, 0);
        // The single run writes its output under the source's file name only, hence filename().
        EXPECT_EQ(tree.at(std::string("2024/") + photo),
                  test::readFile(one.file(fs::path(source).filename())))
            << photo;
    }
}

TEST_F(FolderArgumentTest, FoldersAndFilesTogetherInTheirOrder)
{
    // A file named beside folders goes into the destination itself; "." takes its own name.
    const std::string cwd = fs::current_path();
    // "." is given from inside June, so it must come out as "June/" and not as "./" or an empty
    // name.
    fs::current_path(lib + "/June");
    const auto result =
        test::runResizeTool({"-r", "--recursive", "--width", "4", "--height", "3", "-d",
                             dest.path(), "--jobs", "2", lib + "/top.jpg", ".", lib + "/May/"});
    // The working directory belongs to the whole process; it is restored before any ASSERT can
    // leave the test early with it changed.
    fs::current_path(cwd);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(pathsOf(test::treeOf(dest.path())),
              (std::vector<std::string>{"June/", "June/beach/", "June/beach/IMG_1.jpg",
                                        "June/beach/IMG_2.jpg", "June/scan", "May/",
                                        "May/IMG_1.jpg", "top.jpg"}));
}

TEST_F(FolderArgumentTest, FolderWithoutRecursiveIsBadUsage)
{
    const std::string photo = lib + "/top.jpg";
    struct Case
    {
        std::vector<std::string> args;
        Bytes input;
        std::string says;
    };
    const std::string list = lib + "\n";
    // All four are usage errors: exit 2 with the help hint. A folder given through --files-from is
    // refused just as one given as an argument.
    const Case cases[] = {
        {{"--percent", "50", "-d", dest.path(), photo, lib},
         {},
         lib + ": is a folder; add -r to resize the pictures under it"},
        {{"--percent", "50", "-d", dest.path(), "--files-from", "-"},
         Bytes(list.begin(), list.end()),
         lib + ": is a folder; add -r to resize the pictures under it"},
        {{"--percent", "50", "-d", dest.path(), "-0", photo},
         {},
         "-0 goes with --files-from or --print-outputs"},
        {{"--percent", "50", "-d", dest.path(), "--files-from"},
         {},
         "option '--files-from' needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        const auto result = test::runResizeTool(c.args, c.input);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "quorvant-resize: " + c.says +
                                  "\nTry 'quorvant-resize --help' for more information.\n");
        // Even the photo named before the folder in the first case is not written: the usage is
        // checked before any work.
        EXPECT_TRUE(dest.entries().empty());
    }
}

TEST_F(FolderArgumentTest, NamesThatMeetInTheDestinationAreRefusedBeforeAnything)
{
    // May's IMG_1.jpg named alone lands beside top.jpg; the same photo through the folder
    // lands in 2024/May: no clash. Named twice it clashes, and nothing is written.
    const auto fine =
        test::runResizeTool({"-r", "-p", "50", "-d", dest.path(), lib + "/May/IMG_1.jpg", lib});
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    test::TempDir again;
    // Naming lib twice puts each photo at the same 2024/... path twice; this is exit 1, not a
    // usage error, and the destination stays empty.
    const auto twice = test::runResizeTool({"-r", "-p", "50", "-d", again.path(), lib, lib});
    EXPECT_EQ(twice.exitCode, 1);
    EXPECT_NE(twice.err.find("would both be saved as"), std::string::npos) << twice.err;
    EXPECT_TRUE(again.entries().empty());
}

// Runs quorvant-resize as an ordinary user: root lists any folder.
std::vector<std::string> asOrdinaryUser(std::vector<std::string> args)
{
    // As root the command is prefixed with setpriv, dropping to uid and gid 65534 with no groups,
    // so the permission check below takes effect.
    if (::geteuid() == 0)
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return args;
}

// A folder of the tree that cannot be listed is named and left out; with --strict it fails
// the run before anything is written, as a photo that cannot be read fails it.
TEST_F(FolderArgumentTest, UnreadableFolderIsLeftOutWithAWarningOrFailsWhenStrict)
{
    const std::string bin = test::binDir() + "/quorvant-resize";
    // As root, the test goes on only when setpriv exists and the dropped user can run the binary
    // at all.
    if (::geteuid() == 0 && (!test::haveProgram("setpriv") ||
                             test::runCommand(asOrdinaryUser({bin, "--version"})).exitCode != 0))
        GTEST_SKIP() << "no ordinary user can run " << bin;
    // The unprivileged user must be able to enter src and write into dest.
    for (const std::string &folder : {src.path(), dest.path()})
        ::chmod(folder.c_str(), 0777);
    fs::permissions(lib, fs::perms::all, fs::perm_options::add);
    for (const auto &entry : fs::recursive_directory_iterator(lib)) {
        // Symlinks are skipped because fs::permissions follows them by default and would change
        // the loop's target or the folder elsewhere.
        if (!entry.is_symlink())
            fs::permissions(entry.path(), fs::perms::all, fs::perm_options::add);
    }
    ::chmod((lib + "/June").c_str(), 0);

    // With --strict the unreadable June fails the run with exit 1, and nothing is written.
    const auto strict = test::runCommand(
        asOrdinaryUser({bin, "-r", "--strict", "-p", "50", "-d", dest.path(), lib}));
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_EQ(strict.err, "quorvant-resize: " + lib + "/June: Permission denied\n");
    EXPECT_TRUE(dest.entries().empty());

    // June gets its mode back right after this run, before the checks, so the test leaves a tree
    // that can be walked again.
    const auto lenient =
        test::runCommand(asOrdinaryUser({bin, "-r", "-p", "50", "-d", dest.path(), lib}));
    ::chmod((lib + "/June").c_str(), 0755);
    EXPECT_EQ(lenient.exitCode, 0);
    EXPECT_EQ(lenient.err,
              "quorvant-resize: warning: " + lib + "/June: Permission denied; left out\n");
    // June is left out whole, beach included; May and top.jpg are still written.
    EXPECT_EQ(
        pathsOf(test::treeOf(dest.path())),
        (std::vector<std::string>{"2024/", "2024/May/", "2024/May/IMG_1.jpg", "2024/top.jpg"}));
}

TEST(FilesFrom, NulSeparatedNamesWithNewlinesAndSpaces)
{
    test::TempDir src, dest;
    // Names with a newline, surrounding spaces and a leading dash, each of which only a
    // NUL-separated list can carry unchanged.
    const std::vector<std::string> names = {"two\nlines.jpg", " spaced .jpg", "-dash.jpg",
                                            "plain.jpg"};
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i) {
        test::writeFile(src.file(names[i]), test::photoJpeg(20, 10, static_cast<unsigned>(i + 1)));
        // Each name ends in '\0', the last one included.
        list += src.file(names[i]) + '\0';
    }
    const auto result =
        test::runResizeTool({"-0", "--files-from", "-", "-p", "50", "-d", dest.path()},
                            Bytes(list.begin(), list.end()));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Sorted order: space (0x20) comes before '-' (0x2d), then 'p' and 't'.
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{" spaced .jpg", "-dash.jpg", "plain.jpg",
                                                        "two\nlines.jpg"}));
    for (const std::string &name : names)
        EXPECT_EQ(test::sizeOf(dest.file(name)), (test::PictureSize{10, 5})) << name;
}

TEST(FilesFrom, LinesFromAFileAfterTheArguments)
{
    test::TempDir src, dest;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "-d.jpg"})
        test::writeFile(src.file(name), test::photoJpeg(20, 10, 1));
    // Empty lines are no names; a missing file named in the list fails where it stands.
    test::writeFile(src.file("list"), [&] {
        const std::string text =
            src.file("b.jpg") + "\n\n" + src.file("missing.jpg") + "\n" + src.file("c.jpg") + "\n";
        return Bytes(text.begin(), text.end());
    }());
    const std::string cwd = fs::current_path();
    fs::current_path(src.path());
    // "list" is opened relative to the changed directory; "--" makes "-d.jpg" a name and not the
    // -d option.
    const auto result = test::runResizeTool(
        {"-p", "50", "-d", dest.path(), "--files-from", "list", "a.jpg", "--", "-d.jpg"});
    fs::current_path(cwd);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "quorvant-resize: " + src.file("missing.jpg") + ": Cannot open file \"" +
                              src.file("missing.jpg") + "\". No such file or directory\n");
    // The named arguments a.jpg and -d.jpg and the list's b.jpg are written; c.jpg, listed after
    // missing.jpg, is not, so the list's names come after the arguments and the run stops at the
    // failure.
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"-d.jpg", "a.jpg", "b.jpg"}));

    const auto noList =
        test::runResizeTool({"-p", "50", "-d", dest.path(), "--files-from", src.file("no")});
    EXPECT_EQ(noList.exitCode, 1);
    EXPECT_EQ(noList.err, "quorvant-resize: " + src.file("no") + ": No such file or directory\n");
}

TEST(FilesFrom, NamesInAList)
{
    using Names = std::vector<std::string>;
    // Empty lines give no name; a leading space stays part of the name.
    EXPECT_EQ(cli::namesInList("a\nb c\n\n d\n", false), (Names{"a", "b c", " d"}));
    EXPECT_EQ(cli::namesInList("no end", false), (Names{"no end"}));
    EXPECT_EQ(cli::namesInList("", false), Names{});
    // The length 9 is needed because the literal holds NULs, where a plain char pointer would end
    // the string. In NUL mode a newline belongs to the name, the empty record between the two NULs
    // is dropped, and "\r" is kept.
    EXPECT_EQ(cli::namesInList(std::string("a\nb\0\0c\r\0", 9), true), (Names{"a\nb", "c\r"}));
}

} // namespace
} // namespace quorvant
