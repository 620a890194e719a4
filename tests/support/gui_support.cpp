// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_support.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quorvant::test {
namespace {

// Every test starts from no remembered settings, whatever the tests before it chose.
class ForgetSettings : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quorvant"),
                  QStringLiteral("quorvant"))
            .clear();
        QSettings(QSettings::UserScope, QStringLiteral("QtProject")).clear();
    }
};

class QtEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "quorvant-test";
        static char *argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        // Remembered settings go to a folder of the tests' own: a window under test starts
        // from the defaults, never from what the user (or an earlier test run) chose. Qt's file
        // dialog keeps its own (folders visited, its view) in the native format: that too, or
        // tests running side by side would share them through the user's configuration.
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_->path());
        ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetSettings);
    }
    void TearDown() override
    {
        app_.reset();
        settings_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTemporaryDir> settings_;
};

// Registered before main: the application itself comes only when the tests run, not when CTest
// lists them.
const auto *const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Closes the modal dialogs that are up, the one on top first.
void closeModals()
{
    // A dialog that refuses to close stays on top: give up on it rather than loop.
    for (int left = 16; left > 0; --left) {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            return;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

} // namespace

void showAndWait(QWidget *window)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

void answerModal(const std::function<void()> &open, const std::function<void(QWidget *)> &answer,
                 std::chrono::milliseconds deadline)
{
    const qint64 limit = deadline.count();
    QElapsedTimer clock;
    clock.start();
    bool answered = false;
    qint64 cameAt = 0;
    bool givenUp = false;
    const auto giveUp = [&](const std::string &why) {
        if (!givenUp)
            ADD_FAILURE() << why;
        givenUp = true;
        closeModals();
    };

    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *const modal = QApplication::activeModalWidget();
        if (answered || givenUp || !modal)
            return;
        answered = true;
        cameAt = clock.elapsed();
        const QPointer<QWidget> dialog = modal;
        answer(modal);
        if (dialog && dialog->isVisible())
            giveUp("the answer returned with the dialog still up");
    });
    // A timer does not fire again while its own slot runs: this one watches from the event
    // loops that run inside the answer (its waits, a box that its keys brought up).
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (givenUp)
            closeModals();
        else if (!answered && now > limit)
            giveUp("no modal dialog came up within " + std::to_string(limit) + " ms");
        else if (answered && now - cameAt > limit && QApplication::activeModalWidget())
            giveUp("a modal dialog was still up " + std::to_string(limit) +
                   " ms after the first came up");
    });
    poll.start();
    watch.start();
    open();
    poll.stop();
    watch.stop();
    if (!answered && !givenUp)
        ADD_FAILURE() << "no modal dialog came up";
}

} // namespace quorvant::test
