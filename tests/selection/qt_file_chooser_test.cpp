// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's file dialog, opened for real offscreen and answered like a user would.

#include "selection/qt_file_chooser.h"

#include "gui_support.h"
#include "test_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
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
                              ASSERT_NO_FATAL_FAILURE(type(dialog, typed));
                              QTest::keyClick(nameBox(dialog), Qt::Key_Return);
                          });
        return chosen;
    }

    static QLineEdit *nameBox(QFileDialog *dialog)
    {
        return dialog->findChild<QLineEdit *>("fileNameEdit");
    }

    // Waits until the dialog shows every entry of the folder, which it reads in the
    // background: a name typed before that finds the dialog in another state than a user's
    // finds it. Then puts the focus in the name box, its text selected, as a user clicks there.
    void readyToType(QFileDialog *dialog)
    {
        auto *view = dialog->findChild<QListView *>("listView");
        ASSERT_NE(view, nullptr);
        const auto shown = [&] {
            return static_cast<std::size_t>(view->model()->rowCount(view->rootIndex()));
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == dir.entries().size(); }, 20000))
            << shown() << " of " << dir.entries().size() << " entries shown";
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        nameBox(dialog)->setFocus();
        nameBox(dialog)->selectAll();
    }

    // Types over the proposed name once the dialog has read its folder, and leaves the dialog
    // ready to take Enter: the name in its box, no list of completions in the way, Open
    // enabled, and no folder among what Enter takes (Enter would open that folder instead).
    void type(QFileDialog *dialog, const char *typed)
    {
        ASSERT_NO_FATAL_FAILURE(readyToType(dialog));
        QLineEdit *name = nameBox(dialog);
        QTest::keyClicks(name, QString::fromUtf8(typed));
        ASSERT_EQ(name->text(), QString::fromUtf8(typed));
        if (QAbstractItemView *completions = name->completer()->popup(); completions->isVisible())
            QTest::keyClick(completions, Qt::Key_Escape);
        const QPushButton *open =
            dialog->findChild<QDialogButtonBox *>("buttonBox")->button(QDialogButtonBox::Open);
        const auto takesAFolder = [&] {
            return std::ranges::any_of(dialog->selectedFiles(), [](const QString &path) {
                return QFileInfo(path).isDir();
            });
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return open->isEnabled() && !takesAFolder(); }, 20000))
            << "Open " << (open->isEnabled() ? "enabled" : "disabled") << ", taking "
            << dialog->selectedFiles().join(", ").toStdString();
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
        ASSERT_NO_FATAL_FAILURE(readyToType(d));
        QLineEdit *name = nameBox(d);
        ASSERT_TRUE(name->completer());
        completions = name->completer()->popup();
        // "b.jpg" is offered as soon as "b" is typed: the dialog has read the folder.
        QTest::keyClicks(name, "b");
        ASSERT_TRUE(QTest::qWaitFor([&] { return completions->isVisible(); }, 20000));
        QTest::keyClick(completions, Qt::Key_Return); // the typed name, as it stands
        // Whatever Enter did, close the dialog here when it is still up.
        if (d->isVisible())
            d->reject();
    });
    ASSERT_NE(completions, nullptr);
    EXPECT_FALSE(completions->isVisible());
}

// A dialog that nobody answers fails the test within its deadline, and is closed then, rather
// than hang the tests: one its answer leaves up, and one whose Enter brings up a box of its own
// (the file was gone when Enter came: "File not found") that nothing answers.
TEST_F(QtFileChooserTest, ADialogNobodyAnswersFailsTheTestInsteadOfHangingIt)
{
    const struct
    {
        const char *what;
        std::function<void(QFileDialog *)> answer;
        std::string failure;
    } cases[] = {
        {"left up", [](QFileDialog *) {}, "the answer returned with the dialog still up"},
        {"a box nobody answers",
         [this](QFileDialog *dialog) {
             ASSERT_NO_FATAL_FAILURE(type(dialog, "a.jpg"));
             std::filesystem::remove(dir.file("a.jpg"));
             QTest::keyClick(nameBox(dialog), Qt::Key_Return);
         },
         "a modal dialog was still up 5000 ms after the first came up"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::TestPartResultArray failures;
        std::optional<Paths> chosen = Paths{};
        {
            const ::testing::ScopedFakeTestPartResultReporter intercept(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &failures);
            test::answerModal(
                [&] { chosen = chooser.choose(request(true, dir.file("a.jpg"))); },
                [&](QWidget *modal) { c.answer(qobject_cast<QFileDialog *>(modal)); },
                std::chrono::seconds(5));
        }
        std::string said;
        for (int i = 0; i < failures.size(); ++i)
            said += failures.GetTestPartResult(i).message() + std::string("\n");
        EXPECT_EQ(failures.size(), 1) << said;
        EXPECT_NE(said.find(c.failure), std::string::npos) << said;
        EXPECT_EQ(chosen, std::nullopt);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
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
