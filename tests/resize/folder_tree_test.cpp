// SPDX-License-Identifier: GPL-3.0-or-later
#include "resize/batch.h"
#include "resize/output_plan.h"
#include "resize/picture_reader.h"
#include "resize/picture_walk.h"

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

// Records each picture as "path -> subfolder" and each unreadable entry as "path: reason", in the
// order the walk reports them, so a test can compare whole vectors and check the order too.
class Found : public PictureWalkObserver
{
public:
    void found(FoundPicture picture) override
    {
        pictures.push_back(picture.path + " -> " + picture.subfolder);
    }
    void unreadable(const std::string &path, const std::string &reason) override
    {
        troubles.push_back(path + ": " + reason);
    }
    std::vector<std::string> pictures;
    std::vector<std::string> troubles;
};

// The decision rests on content alone: the three bytes FF D8 FF are enough, two of them are not,
// and empty input, a bitmap or plain text are all refused.
TEST(PictureContent, JpegIsToldByItsFirstBytes)
{
    const Bytes jpeg = test::photoJpeg(8, 8);
    EXPECT_TRUE(looksLikePicture(jpeg));
    EXPECT_TRUE(looksLikePicture(Bytes{0xFF, 0xD8, 0xFF}));
    EXPECT_FALSE(looksLikePicture(Bytes{0xFF, 0xD8}));
    EXPECT_FALSE(looksLikePicture(Bytes{}));
    EXPECT_FALSE(looksLikePicture(test::bitmapBytes()));
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_FALSE(looksLikePicture(text));
}

// A library of three levels, with what a real one holds beside its photos.
class PictureWalkTest : public ::testing::Test
{
protected:
    // Builds a three-level tree named "2024". Of the ten photos written, the three under hidden
    // names are to be skipped. It also holds files that only look like photos by name, links and a
    // FIFO, so a test sees what the walk passes over without reporting trouble.
    void SetUp() override
    {
        root = dir.file("2024");
        for (const char *folder :
             {"", "/June", "/June/beach", "/June/.thumbnails", "/.git", "/May", "/a b"})
            fs::create_directory(root + folder);
        // Each photo gets its own seed passed to photoJpeg.
        for (const char *photo : {"/top.jpg", "/June/beach/IMG_1.jpg", "/June/beach/IMG_2.JPG",
                                  "/June/no-extension", "/June/.thumbnails/t.jpg", "/.git/x.jpg",
                                  "/.hidden.jpg", "/May/IMG_1.jpg", "/a b/c.jpg", "/a.jpg"})
            test::writeFile(root + photo, test::photoJpeg(12, 8, static_cast<unsigned>(seed++)));
        // Not pictures by content: plain text, a bitmap named .jpg and an empty .jpg.
        test::writeFile(root + "/June/notes.txt", Bytes{'h', 'i'});
        test::writeFile(root + "/June/bitmap.jpg", test::bitmapBytes());
        test::writeFile(root + "/June/empty.jpg", Bytes{});
        // A loop of links, a link to a folder elsewhere, a link to a photo, one to nothing, a
        // FIFO whose opening would block for ever.
        fs::create_directory_symlink("..", root + "/June/beach/loop");
        fs::create_directory_symlink(root + "/May", root + "/June/may-again");
        fs::create_symlink(root + "/May/IMG_1.jpg", root + "/June/linked.jpg");
        fs::create_symlink(root + "/nowhere.jpg", root + "/June/dangling.jpg");
        // A FIFO named .jpg: a walk that opened it to read its first bytes would hang the test.
        ASSERT_EQ(::mkfifo((root + "/June/pipe.jpg").c_str(), 0600), 0);
    }

    test::TempDir dir;
    std::string root;
    int seed = 1;
};

// The walk sorts by whole path bytewise, so uppercase folders come before lowercase ones. Each
// subfolder starts at the tree's own name. The linked photo is found, but neither folder link is
// entered: May's photo would otherwise appear twice, and "loop" would never end. The dangling
// link, the FIFO and the non-pictures add no trouble.
TEST_F(PictureWalkTest, FindsVisiblePicturesByContentInPathOrder)
{
    Found found;
    walkPictures(root, found);
    const std::string r = root;
    // "a b/" < "a.jpg" < "June/..." is the bytewise order of whole paths ("J" < "M" < "a" < "t").
    EXPECT_EQ(found.pictures, (std::vector<std::string>{
                                  r + "/June/beach/IMG_1.jpg -> 2024/June/beach",
                                  r + "/June/beach/IMG_2.JPG -> 2024/June/beach",
                                  r + "/June/linked.jpg -> 2024/June",
                                  r + "/June/no-extension -> 2024/June",
                                  r + "/May/IMG_1.jpg -> 2024/May",
                                  r + "/a b/c.jpg -> 2024/a b",
                                  r + "/a.jpg -> 2024",
                                  r + "/top.jpg -> 2024",
                              }));
    EXPECT_TRUE(found.troubles.empty());
}

// '-' (0x2D) < '/' (0x2F) < '0' (0x30), so "a-.jpg" < "a/x.jpg" < "a0.jpg". The trailing slash on
// the root still gives the tree name "order".
TEST_F(PictureWalkTest, PathOrderHoldsWhereANameContinuesAnother)
{
    // "a/x" < "a0": the order of whole paths, which a sort of names alone ("a" < "a0") breaks.
    const std::string base = dir.file("order");
    fs::create_directories(base + "/a");
    test::writeFile(base + "/a0.jpg", test::photoJpeg(8, 8));
    test::writeFile(base + "/a/x.jpg", test::photoJpeg(8, 8));
    test::writeFile(base + "/a-.jpg", test::photoJpeg(8, 8));
    Found found;
    walkPictures(base + "/", found);
    EXPECT_EQ(found.pictures,
              (std::vector<std::string>{base + "/a-.jpg -> order", base + "/a/x.jpg -> order/a",
                                        base + "/a0.jpg -> order"}));
}

TEST_F(PictureWalkTest, UnreadableFolderIsToldAndLeftOut)
{
    // Mode 0 denies nothing to the superuser, so the folder would stay readable and the
    // expectation could not hold.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser lists any folder";
    ::chmod((root + "/May").c_str(), 0);
    Found found;
    // Permissions are put back right after the walk, so the temporary folder can still be removed
    // once the test ends.
    walkPictures(root, found);
    ::chmod((root + "/May").c_str(), 0755);
    // The reason is the system's own text for EACCES, and the folder is reported once, as a whole.
    EXPECT_EQ(found.troubles, (std::vector<std::string>{root + "/May: Permission denied"}));
    EXPECT_EQ(found.pictures.size(), 7u);
}

// A root that does not exist throws instead of being told to the observer as trouble.
TEST(PictureWalk, MissingFolderThrows)
{
    test::TempDir dir;
    Found found;
    EXPECT_THROW(walkPictures(dir.file("none"), found), Error);
}

// The tree name is the last part of the path once trailing slashes are dropped. "." and ".." are
// resolved against the working directory, set here to 2024/June: "." gives "June", and ".." and
// "../." give "2024". "/" gives "". The old working directory is restored at the end.
TEST(PictureWalk, TreeTakesTheFolderOwnName)
{
    test::TempDir dir;
    fs::create_directories(dir.file("2024/June"));
    const std::string cwd = fs::current_path();
    fs::current_path(dir.file("2024/June"));
    struct Case
    {
        const char *folder, *name;
    };
    const Case cases[] = {{"/home/me/Pictures/2024", "2024"},
                          {"/home/me/Pictures/2024//", "2024"},
                          {"2024", "2024"},
                          {".", "June"},
                          {"..", "2024"},
                          {"../.", "2024"},
                          {"/", ""}};
    for (const Case &c : cases)
        EXPECT_EQ(treeNameOf(c.folder), c.name) << c.folder;
    fs::current_path(cwd);
}

// Every test runs one by one and on two jobs: the tree must come out the same.
class TreeRunTest : public ::testing::TestWithParam<int>
{
protected:
    // Sources and subfolders are matched by index, and an empty subfolder list puts every output
    // straight in the destination. The job count comes from the test parameter.
    RunOutcome run(const std::vector<std::string> &sources,
                   const std::vector<std::string> &subfolders, const std::string &dest)
    {
        return runResize({.sources = sources,
                          .folderPath = destinationFolderPath(dest),
                          .target = TargetRule::exact(6, 4),
                          .settings = {.jobs = GetParam()},
                          .subfolders = subfolders});
    }
};

// Two sources share the name IMG_1.jpg, but in different subfolders, so the run must not report
// them as a clash.
TEST_P(TreeRunTest, OutputsKeepTheTreeWithTheBytesOfSingleRuns)
{
    test::TempDir src, dest, single;
    fs::create_directories(src.file("2024/June/beach"));
    fs::create_directories(src.file("2024/May"));
    const std::vector<std::string> sources = {src.file("2024/June/beach/IMG_1.jpg"),
                                              src.file("2024/May/IMG_1.jpg"),
                                              src.file("2024/top.jpg")};
    for (std::size_t i = 0; i < sources.size(); ++i)
        test::writeFile(sources[i], test::photoJpeg(30, 20, static_cast<unsigned>(i + 1)));
    // The same name in two folders: each in its own, no clash.
    ASSERT_EQ(run(sources, {"2024/June/beach", "2024/May", "2024"}, dest.path()).ending,
              RunOutcome::Ending::Done);

    // treeOf lists folders with a trailing "/" and files by relative path, in sorted order,
    // together with their bytes.
    const auto tree = test::treeOf(dest.path());
    std::vector<std::string> paths;
    for (const auto &[path, bytes] : tree)
        paths.push_back(path);
    EXPECT_EQ(paths, (std::vector<std::string>{"2024/", "2024/June/", "2024/June/beach/",
                                               "2024/June/beach/IMG_1.jpg", "2024/May/",
                                               "2024/May/IMG_1.jpg", "2024/top.jpg"}));
    const char *outputs[] = {"2024/June/beach/IMG_1.jpg", "2024/May/IMG_1.jpg", "2024/top.jpg"};
    // Each output must equal a run of that one source on its own into an empty folder, so the
    // folder layout and the job count change no bytes.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        test::TempDir one;
        ASSERT_EQ(run({sources[i]}, {}, one.path()).ending, RunOutcome::Ending::Done);
        EXPECT_EQ(tree.at(outputs[i]), test::readFile(one.file(fileNameOf(sources[i]))))
            << outputs[i];
    }
    // Folders get what the umask leaves of full permissions, as mkdir gives them.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(dest.file("2024/June")).permissions(),
              static_cast<fs::perms>(0777 & ~mask));
}

// The destination plus "2024/May" is the source's own folder, so the output is named "Copy a.jpg"
// and the source stays byte for byte the same.
TEST_P(TreeRunTest, SourcesOwnTreeGetsCopyNames)
{
    test::TempDir dir;
    fs::create_directories(dir.file("2024/May"));
    const std::string source = dir.file("2024/May/a.jpg");
    const Bytes photo = test::photoJpeg(20, 10);
    test::writeFile(source, photo);
    ASSERT_EQ(run({source}, {"2024/May"}, dir.path()).ending, RunOutcome::Ending::Done);
    EXPECT_TRUE(test::fileExists(dir.file("2024/May/Copy a.jpg")));
    EXPECT_EQ(test::readFile(source), photo);
}

// No name from a list or a walk may lead an output out of the destination: such a run is
// refused before anything is made.
TEST_P(TreeRunTest, SubfolderOutsideTheDestinationIsRefused)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::photoJpeg(20, 10));
    const std::string &a = sources[0], &b = sources[1];
    // Refused are parent steps, an absolute path, an empty part, ".", a trailing slash and a
    // trailing ".". Each failure names the second source and quotes the bad text, and the valid
    // "ok" beside it is not made either.
    for (const char *bad : {"..", "x/../..", "/etc", "x//y", ".", "x/", "x/."}) {
        SCOPED_TRACE(bad);
        const RunOutcome outcome = run({a, b}, {"ok", bad}, dest.path());
        ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
        EXPECT_EQ(outcome.failure.source, b);
        EXPECT_EQ(outcome.failure.message, "\"" + b + "\" would be saved in \"" + bad +
                                               "\", which is not a folder below the destination");
    }
    // After every refused run, nothing at all has been made.
    EXPECT_TRUE(dest.entries().empty());
}

// The check covers the whole tree, through folders not made yet, and makes nothing when it
// refuses.
TEST_P(TreeRunTest, ClashAcrossNewFoldersIsRefusedBeforeAnyFolderIsMade)
{
    test::TempDir src, dest;
    fs::create_directories(src.file("one"));
    fs::create_directories(src.file("two"));
    const std::vector<std::string> sources = {src.file("one/a.jpg"), src.file("two/a.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::photoJpeg(20, 10));
    // "new/x" and "alias/x" are one folder once "new" is made: the link already leads there.
    fs::create_symlink("new", dest.file("alias"));
    const RunOutcome outcome = run(sources, {"new/x", "alias/x"}, dest.path());
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    // The failure's index is 0, but it names the second source and both paths in its message, with
    // the output spelled through "alias".
    EXPECT_EQ(outcome.failure.index, 0u);
    EXPECT_EQ(outcome.failure.source, sources[1]);
    EXPECT_EQ(outcome.failure.message, "\"" + sources[0] + "\" and \"" + sources[1] +
                                           "\" would both be saved as \"" + dest.path() +
                                           "/alias/x/a.jpg\"");
    // Only the link remains: "new" was never created.
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"alias"}));
}

TEST_P(TreeRunTest, FolderThatCannotBeMadeFailsItsPhoto)
{
    test::TempDir src, dest;
    const std::vector<std::string> sources = {src.file("a.jpg"), src.file("b.jpg")};
    for (const std::string &s : sources)
        test::writeFile(s, test::photoJpeg(20, 10));
    // A plain file where b's folder must go, so making "file/sub" fails with ENOTDIR.
    test::writeFile(dest.file("file"), Bytes{1}); // where b's folder would go
    const RunOutcome outcome = run(sources, {"ok", "file/sub"}, dest.path());
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(outcome.failure.index, 1u);
    EXPECT_EQ(outcome.failure.source, sources[1]);
    // The failure quotes the folder and adds the system's text.
    EXPECT_EQ(outcome.failure.message,
              "Cannot create folder \"" + dest.path() + "/file/sub\". Not a directory");
    // The photo that ran before the failure is still written.
    EXPECT_TRUE(test::fileExists(dest.file("ok/a.jpg")));
}

// A run that fails leaves the folders its written photos went into, and none it made for
// photos that were not written.
TEST_P(TreeRunTest, FailedRunRemovesTheEmptyFoldersItMade)
{
    test::TempDir src, dest;
    std::vector<std::string> sources;
    for (int i = 0; i < 4; ++i) {
        sources.push_back(src.file("p" + std::to_string(i) + ".jpg"));
        // Source p1 starts "BM", so it is no JPEG and fails the run at index 1.
        test::writeFile(sources.back(), i == 1 ? Bytes{'B', 'M', 0} : test::photoJpeg(20, 10, i));
    }
    fs::create_directories(dest.file("kept/empty"));
    const RunOutcome outcome =
        run(sources, {"made/one", "made/two/deep", "made/three", "kept/empty"}, dest.path());
    ASSERT_EQ(outcome.ending, RunOutcome::Ending::Failed);
    EXPECT_EQ(outcome.failure.index, 1u);
    const auto tree = test::treeOf(dest.path());
    std::vector<std::string> paths;
    for (const auto &[path, bytes] : tree)
        paths.push_back(path);
    // "made/one" stays because it holds p0. The folders made for the other photos are gone, and
    // "kept/empty", which existed before the run, is left alone.
    EXPECT_EQ(paths, (std::vector<std::string>{"kept/", "kept/empty/", "made/", "made/one/",
                                               "made/one/p0.jpg"}));
}

// The parameter names the instances "jobs1" and "jobs2".
INSTANTIATE_TEST_SUITE_P(Jobs, TreeRunTest, ::testing::Values(1, 2),
                         [](const auto &info) { return "jobs" + std::to_string(info.param); });

} // namespace
} // namespace quorvant
