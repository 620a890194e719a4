// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file dialog, opened for real offscreen and answered like a user would.

#include "selection/qt_file_chooser.h"

#include "gui_support.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace quorvant {
namespace {

using Paths = std::vector<std::string>;

FileOpenRequest request(bool multiSelect, const std::string &fileName = {})
{
    return {FileOpenDialog::filters(), multiSelect, fileName};
}

QString canonical(const QString &folder)
{
    return QDir(folder).canonicalPath();
}

class QtFileChooserTest : public ::testing::Test
{
protected:
    QtFileChooserTest()
    {
        for (const char *name : {"a.jpg", "b.jpg"})
            test::writeFile(dir.file(name), {0xFF, 0xD8});
    }

    // Opens the dialog and answers it with `typed` in its name box (Enter), or cancels it
    // when `typed` is null; `look` sees the dialog first.
    std::optional<Paths> answer(const FileOpenRequest &asked, const char *typed,
                                const std::function<void(QFileDialog *)> &look = {})
    {
        std::optional<Paths> chosen;
        test::answerModal([&] { chosen = chooser.choose(asked); },
                          [&](QWidget *modal) {
                              auto *dialog = qobject_cast<QFileDialog *>(modal);
                              ASSERT_NE(dialog, nullptr);
                              if (look)
                                  look(dialog);
                              if (!typed) {
                                  dialog->reject();
                                  return;
                              }
                              // The user types over the proposed name, then presses Enter.
                              auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
                              dialog->activateWindow();
                              ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                              name->setFocus();
                              name->selectAll();
                              QTest::keyClicks(name, QString::fromUtf8(typed));
                              QTest::keyClick(name, Qt::Key_Return);
                          });
        return chosen;
    }

    test::TempDir dir;
    QWidget owner;
    QtFileChooser chooser{&owner};
};

TEST_F(QtFileChooserTest, SingleChoiceOpensAtTheProposedFileAndReturnsTypedNames)
{
    const auto chosen =
        answer(request(false, dir.file("a.jpg")), "not there yet.jpg", [&](QFileDialog *dialog) {
            EXPECT_EQ(dialog->parentWidget(), &owner);
            EXPECT_TRUE(dialog->isModal());
            EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile);
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
            EXPECT_EQ(dialog->nameFilters(),
                      (QStringList{
                          "Pictures (*.jpg *.jpe *.jpeg *.heic *.heif *.hif *.avif *.png *.webp)",
                          "Jpeg (*.jpg *.jpe *.jpeg)"}));
            // Shown without its patterns (HideNameFilterDetails), and first.
            EXPECT_EQ(dialog->selectedNameFilter(), "Pictures");
            EXPECT_EQ(canonical(dialog->directory().path()),
                      canonical(QString::fromStdString(dir.path())));
            EXPECT_EQ(dialog->findChild<QLineEdit *>("fileNameEdit")->text(), "a.jpg");
        });
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 1u);
    EXPECT_EQ(canonical(QString::fromStdString(
                  std::filesystem::path(chosen->front()).parent_path().string())),
              canonical(QString::fromStdString(dir.path())));
    EXPECT_EQ(std::filesystem::path(chosen->front()).filename(), "not there yet.jpg");
}

// "link" leads to "album/inner": "link/../a.jpg" is album/a.jpg to the kernel, and the typed
// name must reach the window so, not cut short to the a.jpg beside the link.
TEST_F(QtFileChooserTest, ATypedNameThroughASymbolicLinkNamesTheFileTheKernelOpens)
{
    std::filesystem::create_directories(dir.file("album/inner"));
    test::writeFile(dir.file("album/a.jpg"), {0xFF, 0xD8, 'a', 'l', 'b', 'u', 'm'});
    std::filesystem::create_directory_symlink("album/inner", dir.file("link"));
    const auto chosen = answer(request(false, dir.file("a.jpg")), "link/../a.jpg");
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 1u);
    EXPECT_EQ(test::readFile(chosen->front()), (test::Bytes{0xFF, 0xD8, 'a', 'l', 'b', 'u', 'm'}))
        << chosen->front();
}

TEST_F(QtFileChooserTest, MultipleChoiceReturnsTheChosenFilesInOrder)
{
    const auto chosen =
        answer(request(true, dir.file("a.jpg")), "\"b.jpg\" \"a.jpg\"", [](QFileDialog *dialog) {
            EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
        });
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->size(), 2u);
    EXPECT_EQ(std::filesystem::path((*chosen)[0]).filename(), "b.jpg");
    EXPECT_EQ(std::filesystem::path((*chosen)[1]).filename(), "a.jpg");
}

TEST_F(QtFileChooserTest, CancellingIsNoChoiceAndTheSameDialogServesEveryUse)
{
    QFileDialog *first = nullptr;
    EXPECT_EQ(answer(request(false), nullptr, [&](QFileDialog *d) { first = d; }), std::nullopt);
    QFileDialog *second = nullptr;
    EXPECT_EQ(answer(request(true), nullptr, [&](QFileDialog *d) { second = d; }), std::nullopt);
    EXPECT_EQ(first, second);
}

TEST_F(QtFileChooserTest, NoListOfCompletionsOutlivesTheDialog)
{
    QAbstractItemView *completions = nullptr;
    const auto chosen = answer(request(false, dir.file("a.jpg")), nullptr, [&](QFileDialog *d) {
        auto *name = d->findChild<QLineEdit *>("fileNameEdit");
        d->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        name->setFocus();
        name->selectAll();
        ASSERT_TRUE(name->completer());
        completions = name->completer()->popup();
        // "b.jpg" is offered once the dialog has read the folder, which it does in the
        // background: typed before that, the "b" finds nothing to offer, and a user types it
        // again.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!name->text().isEmpty())
                QTest::keyClick(name, Qt::Key_Backspace);
            QTest::keyClicks(name, "b");
            if (QTest::qWaitFor([&] { return completions->isVisible(); }, 1000))
                break;
        }
        ASSERT_TRUE(completions->isVisible());
        QTest::keyClick(completions, Qt::Key_Return); // the typed name, as it stands
        // Whatever Enter did, close the dialog here when it is still up.
        if (d->isVisible())
            d->reject();
    });
    ASSERT_NE(completions, nullptr);
    EXPECT_FALSE(completions->isVisible());
}

TEST(FileDialogPosition, CentredAcrossAThirdDownOnTheMonitor)
{
    const struct
    {
        QRect monitor;
        QSize dialog;
        QPoint at;
    } cases[] = {
        {{0, 0, 1920, 1080}, {800, 600}, {560, 160}},
        {{0, 0, 1920, 1080}, {801, 601}, {559, 159}},       // halves and thirds cut off
        {{1920, 0, 1280, 1024}, {600, 400}, {2260, 208}},   // a monitor to the right
        {{-1280, -200, 1280, 1024}, {600, 400}, {-940, 8}}, // one left of and above it
        {{0, 0, 640, 480}, {800, 600}, {0, 0}},             // larger: from the top left
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileDialogPosition(c.monitor, c.dialog), c.at);
}

} // namespace
} // namespace quorvant
