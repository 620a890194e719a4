#include "shell/browse_for_folder.h"

#include "gui_support.h"
#include "test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <gtest/gtest.h>

namespace quorvant {
namespace {

TEST(FolderDialog, OffersOnlyFileSystemFoldersUnderTheTitle)
{
    InitialFolder.clear();
    const auto dialog = makeFolderDialog(nullptr, "Select Destination Folder");
    EXPECT_EQ(dialog->windowTitle(), "Select Destination Folder");
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->supportedSchemes(), QStringList{"file"});
}

TEST(FolderDialog, OpensAtTheInitialFolderWhenThereIsOne)
{
    test::TempDir dir;
    InitialFolder = dir.path();
    const auto dialog = makeFolderDialog(nullptr, "t");
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(QString::fromStdString(dir.path())).canonicalPath());
    InitialFolder.clear();
}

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
        {false, {QUrl::fromLocalFile("/home/me")}, ""},          // cancelled
        {true, {}, ""},                                           // nothing chosen
        {true, {QUrl("sftp://host/photos")}, ""},                // not a file-system folder
        {true, {QUrl::fromLocalFile("/x"), QUrl::fromLocalFile("/y")}, "/x"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(chosenFolderPath(c.accepted, c.chosen), c.path);
}

TEST(BrowseForFolder, CancellingGivesAnEmptyPathAndKeepsTheInitialFolder)
{
    test::TempDir dir;
    std::string result = "unset";
    test::answerModal([&] { result = BrowseForFolder("Pick", dir.path()); },
                      [](QWidget *modal) {
                          EXPECT_EQ(modal->windowTitle(), "Pick");
                          static_cast<QDialog *>(modal)->reject();
                      });
    EXPECT_EQ(result, "");
    EXPECT_EQ(InitialFolder, dir.path());

    // A call without one clears it.
    test::answerModal([&] { result = BrowseForFolder("Pick"); },
                      [](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
    EXPECT_EQ(InitialFolder, "");
}

TEST(BrowseForFolder, ChoosingAFolderReturnsItsPath)
{
    test::TempDir dir;
    std::string result;
    test::answerModal([&] { result = BrowseForFolder("Pick", dir.path()); },
                      [](QWidget *modal) { static_cast<QDialog *>(modal)->accept(); });
    EXPECT_EQ(QDir(QString::fromStdString(result)).canonicalPath(),
              QDir(QString::fromStdString(dir.path())).canonicalPath());
}

} // namespace
} // namespace quorvant
