// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant: the desktop window.

#include "application.h"
#include "main_form.h"
#include "start_arguments.h"

#include "resize/memory_policy.h"

#include <QApplication>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The folder relative paths are taken from; empty when it cannot be read (it was removed), and
// then relative paths stay as given.
std::string workingFolder()
{
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE)
            return {};
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Prints what needs no window; returns the exit status, or -1 to go on and open the window.
int answerWithoutWindow(const quorvant::StartRequest &request)
{
    using Action = quorvant::StartRequest::Action;
    switch (request.action) {
    case Action::ShowHelp:
        std::fputs(quorvant::startUsageText().c_str(), stdout);
        return 0;
    case Action::ShowVersion:
        std::fputs(quorvant::startVersionText().c_str(), stdout);
        return 0;
    case Action::BadUsage:
        std::fprintf(stderr, "quorvant: %s\nTry 'quorvant --help' for more information.\n",
                     request.usageError.c_str());
        return 2;
    case Action::OpenWindow:
        break;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // Help, version and bad usage come before Qt starts, so that they need no display.
    const auto early =
        quorvant::readStartArguments(std::vector<std::string>(argv + 1, argv + argc), {});
    if (const int status = answerWithoutWindow(early); status >= 0)
        return status;

    quorvant::keepFreedMemoryForReuse();
    quorvant::shareFreedMemoryBetweenThreads(); // the pictures are decoded on several threads
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv by now: what is left is ours.
    const auto request = quorvant::readStartArguments(
        std::vector<std::string>(argv + 1, argv + argc), workingFolder());
    if (const int status = answerWithoutWindow(request); status >= 0)
        return status;
    quorvant::setUpApplication(app);
    quorvant::TMainForm form(quorvant::WindowServices::desktop());
    form.placeOnDesktop();
    form.show();
    // Once the window is up, so that a box about the files stands over it.
    QTimer::singleShot(0, &form,
                       [&form, &request] { form.takeFiles(request.files, request.skipped); });
    return app.exec();
}
