// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/browse_for_folder.h"

#include "gui_support.h"
#include "test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace quorvant {
namespace {

// What the user sees: the title, the start folder open, and in it the folders only.
TEST(BrowseForFolder, ShowsTheStartFoldersFoldersAndNoFileUnderItsTitle)
{
    // The start folder gets two subfolders and one JPEG file, so the listing can show that the
    // folders appear and the file does not.
    test::TempDir dir;
    std::filesystem::create_directory(dir.file("Holidays"));
    std::filesystem::create_directory(dir.file("Work"));
    test::writeFile(dir.file("photo.jpg"), test::encodeJpeg(test::patternRaster(8, 8, 3)));
    QString title, opened;
    QStringList shown;
    // answerModal gets two lambdas: the first opens the dialog, and the second receives the modal
    // widget while it is open. What the second reads is copied into title, opened and shown, so
    // the checks below still have it after the dialog has closed.
    test::answerModal(
        [&] { BrowseForFolder("Pick", dir.path()); },
        [&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            // canonicalPath resolves links in the path, so the folder the dialog has open compares
            // equal to the temporary folder however either one is spelled.
            opened = QDir(dialog->directory()).canonicalPath();
            // The view is found by its object name. If it is not found, the ASSERT leaves only
            // this lambda.
            const auto *view = dialog->findChild<QListView *>("listView");
            ASSERT_NE(view, nullptr);
            // The folder is read in the background.
            const auto rows = [view] { return view->model()->rowCount(view->rootIndex()); };
            // Waits up to 20000 ms for at least the two subfolders to be listed. rows() is called
            // again in the loop below, so any row added after the wait is still read.
            EXPECT_TRUE(QTest::qWaitFor([&] { return rows() >= 2; }, 20000));
            for (int row = 0; row < rows(); ++row)
                shown << view->model()->index(row, 0, view->rootIndex()).data().toString();
            // Rejecting closes the dialog, so the BrowseForFolder call in the first lambda returns
            // and the checks can run.
            dialog->reject();
        });
    EXPECT_EQ(title, "Pick");
    EXPECT_EQ(opened, QDir(QString::fromStdString(dir.path())).canonicalPath());
    // Sorting keeps the check independent of the order in which the view lists its rows.
    shown.sort();
    EXPECT_EQ(shown.join(", ").toStdString(), "Holidays, Work");
}

// The rows show that a rejected dialog, an empty list and a URL that is not a local file all give
// "". With several URLs only the first one counts. Spaces, colons and backslashes pass through
// unchanged.
TEST(FolderDialog, AnswerIsTheLocalPathOrNothing)
{
    const struct
    {
        bool accepted;
        QList<QUrl> chosen;
        std::string path;
    } cases[] = {
        {true, {QUrl::fromLocalFile("/home/me/small")}, "/home/me/small"},
        {true, {QUrl::fromLocalFile("/")}, "/"},
        {true, {QUrl::fromLocalFile("/a b/c:d\\e")}, "/a b/c:d\\e"},
        {false, {QUrl::fromLocalFile("/home/me")}, ""}, // cancelled
        {true, {}, ""},                                 // nothing chosen
        {true, {QUrl("sftp://host/photos")}, ""},       // not a file-system folder
        {true, {QUrl::fromLocalFile("/x"), QUrl::fromLocalFile("/y")}, "/x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chosenFolderPath(c.accepted, c.chosen), c.path);
}

TEST(BrowseForFolder, GivesTheFolderChosenOrNothingWhenCancelled)
{
    test::TempDir dir;
    // An empty path is passed through as it is, since the cancel case expects exactly "". Any
    // other path is resolved so that the chosen folder matches the temporary folder.
    const auto canonical = [](const std::string &path) {
        return path.empty() ? path
                            : QDir(QString::fromStdString(path)).canonicalPath().toStdString();
    };
    const struct
    {
        const char *what;
        bool choose;
        std::string path;
    } cases[] = {{"choose", true, canonical(dir.path())}, {"cancel", false, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a text that no case expects makes a call that never assigns the result
        // fail the check.
        std::string result = "unset";
        test::answerModal([&] { result = BrowseForFolder("Pick", dir.path()); },
                          [&](QWidget *modal) {
                              auto *dialog = static_cast<QDialog *>(modal);
                              // Accepting the dialog while it still shows its start folder makes
                              // that folder the answer.
                              c.choose ? dialog->accept() : dialog->reject();
                          });
        EXPECT_EQ(canonical(result), c.path);
    }
}

// The start folder under a home folder of the test's making: HOME and XDG_CONFIG_HOME point
// into it, so the user's own folders play no part.
TEST(DestinationStartFolder, TheLastDestinationElseThePicturesFolderElseHome)
{
    // None passes "" as the last destination, Existing creates that folder, and Gone passes the
    // path of a folder that is never created.
    enum Last { None, Existing, Gone };
    const std::string bilder = R"(XDG_PICTURES_DIR="$HOME/Bilder")";
    const struct
    {
        const char *what;
        Last last;
        // An empty optional means no user-dirs.dirs file is written, so the fallback to ~/Pictures
        // is tried without it.
        std::optional<std::string> userDirs; // user-dirs.dirs, when there is one
        std::vector<std::string> folders;    // made under home
        std::string expected;                // under home, or "<last>"
    } cases[] = {
        {"the last destination first", Existing, {}, {"Pictures"}, "<last>"},
        {"a last destination since removed", Gone, {}, {"Pictures"}, "Pictures"},
        {"the XDG pictures folder", None, bilder, {"Bilder"}, "Bilder"},
        {"an XDG pictures folder that is not there", None, bilder, {}, ""},
        {"~/Pictures without user-dirs.dirs", None, {}, {"Pictures"}, "Pictures"},
        {"no pictures folder at all", None, {}, {}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh root, so folders from one case never satisfy the next.
        test::TempDir root;
        const std::string home = root.file("home");
        std::filesystem::create_directories(home + "/.config");
        // While these two objects live, HOME and XDG_CONFIG_HOME point into this case's own home.
        const test::ScopedEnv homeVariable("HOME", home);
        const test::ScopedEnv configVariable("XDG_CONFIG_HOME", home + "/.config");
        if (c.userDirs)
            test::writeFile(home + "/.config/user-dirs.dirs",
                            test::Bytes(c.userDirs->begin(), c.userDirs->end()));
        for (const std::string &folder : c.folders)
            std::filesystem::create_directory(home + "/" + folder);
        const std::string last = root.file("last");
        if (c.last == Existing)
            std::filesystem::create_directory(last);

        // "<last>" stands for the last-destination path, "" for home itself, and any other name
        // for a folder under home. For example, "Bilder" becomes home + "/Bilder".
        const std::string expected = c.expected == "<last>" ? last
                                     : c.expected.empty()   ? home
                                                            : home + "/" + c.expected;
        EXPECT_EQ(destinationStartFolder(c.last == None ? "" : last), expected);
    }
}

} // namespace
} // namespace quorvant
