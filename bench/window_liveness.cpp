// SPDX-License-Identifier: GPL-3.0-or-later
// window_liveness PHOTO_DIR OUT_DIR [RUNS]: a Resize of every photo of PHOTO_DIR to 50 % from
// the real window (offscreen, its dialogs answered here), while a 10 ms timer on the GUI thread
// records how late it comes: the longest the window went without handling an event.
//
// Prints "stall_ms <longest lateness over all runs>" and "run_s <shortest run>", the run timed
// from the click on Resize to its end message.

#include "app/main_form.h"
#include "resize/memory_policy.h"
#include "sizing/widgets/spin_edit.h"
#include "window_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quorvant;

std::vector<std::string> photosIn(const std::string &folder)
{
    std::vector<std::string> photos;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".jpg")
            photos.push_back(entry.path().string());
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

void emptyFolder(const std::string &folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
}

struct Measured
{
    double runSeconds = 0;
    double stallMs = 0;
};

// One Resize from the window, with the GUI thread's lateness recorded while it lasts. False
// when the run ended in the error box.
bool resizeOnce(TMainForm &form, test::QuietDesk &desk, Measured &measured)
{
    test::LatenessProbe probe;
    const std::size_t messagesBefore = desk.messages.size();
    QElapsedTimer run;
    probe.start();
    run.start();
    form.Button1->click();
    test::runEventsUntil(
        [&] { return desk.messages.size() != messagesBefore || !desk.errors.empty(); },
        std::chrono::hours(1));
    measured.runSeconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    measured.stallMs = probe.stop();
    return desk.errors.empty();
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: window_liveness PHOTO_DIR OUT_DIR [RUNS]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepFreedMemoryForReuse(); // as the program itself starts
    QApplication app(argc, argv);
    // The window as it first starts, not with the settings of whoever runs the benchmark.
    const QTemporaryDir noSettings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, noSettings.path());
    const std::string out = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    test::QuietDesk desk;
    const std::vector<std::string> photos = photosIn(argv[1]);
    TMainForm form(desk.services([&photos](const FileOpenRequest &) { return photos; }, out));
    form.show();
    while (!form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    form.btnMultiOpen->click();
    form.seNewWidthPer->setText("50"); // the lock gives the height the same
    // The thumbnails in view decode at their first drawing: done here, before the timing.
    form.grab();
    QCoreApplication::processEvents();

    Measured worst, best;
    best.runSeconds = 1e9;
    for (int i = 0; i < runs; ++i) {
        emptyFolder(out);
        Measured m;
        if (!resizeOnce(form, desk, m))
            return 1;
        worst.stallMs = std::max(worst.stallMs, m.stallMs);
        best.runSeconds = std::min(best.runSeconds, m.runSeconds);
    }
    if (desk.messages.back() != "Image(s) Resized!") {
        std::fprintf(stderr, "window_liveness: the run ended with: %s\n",
                     desk.messages.back().c_str());
        return 1;
    }
    std::printf("photos %zu\nstall_ms %.0f\nrun_s %.3f\n", photos.size(), worst.stallMs,
                best.runSeconds);
    return 0;
}
