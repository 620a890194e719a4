// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui_support.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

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
        // from the defaults, never from what the user (or an earlier test run) chose.
        settings_ = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_->path());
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

} // namespace

void showAndWait(QWidget *window)
{
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

void answerModal(const std::function<void()> &open, const std::function<void(QWidget *)> &answer)
{
    bool answered = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (answered)
            return;
        if (QWidget *modal = QApplication::activeModalWidget()) {
            answered = true;
            answer(modal);
        }
    });
    // Give up rather than hang when no dialog comes. Tied to `poll`, so that it goes with this
    // call's locals and never fires into a later test.
    QTimer::singleShot(10000, &poll, [&] {
        if (!answered) {
            answered = true;
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        }
    });
    poll.start();
    open();
    poll.stop();
    EXPECT_TRUE(answered) << "no modal dialog came up";
}

} // namespace quorvant::test
