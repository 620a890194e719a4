// window_liveness PHOTO_DIR OUT_DIR [RUNS]: a Resize of every photo of PHOTO_DIR to 50 % from
// the real window (offscreen, its dialogs answered here), while a 10 ms timer on the GUI thread
// records how late it comes: the longest the window went without handling an event.
//
// Prints "stall_ms <longest lateness over all runs>" and "run_s <shortest run>", the run timed
// from the click on Resize to its end message.

#include "app/main_form.h"
#include "resize/memory_policy.h"
#include "sizing/size_inputs.h"
#include "sizing/widgets/spin_edit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace quorvant;

// The boxes and the cursor; a failure ends the benchmark.
class Answers : public Reporter, public ScreenCursor
{
public:
    std::vector<std::string> messages;

    void showMessage(const std::string &text) override { messages.push_back(text); }
    void showError(const std::string &message) override
    {
        std::fprintf(stderr, "window_liveness: error: %s\n", message.c_str());
        std::exit(1);
    }
    void showBusy() override {}
    void showDefault() override {}
};

// The file dialog, answered with the photos.
class GivenPhotos : public FileChooser
{
public:
    explicit GivenPhotos(std::vector<std::string> photos) : photos_(std::move(photos)) {}
    std::optional<std::vector<std::string>> choose(const FileOpenRequest &) override
    {
        return photos_;
    }

private:
    std::vector<std::string> photos_;
};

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
    qint64 stallMs = 0;
};

// One Resize from the window, with the timer's lateness recorded while it lasts.
Measured resizeOnce(TMainForm &form, Answers &answers)
{
    constexpr int kTickMs = 10;
    Measured measured;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(kTickMs);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        measured.stallMs = std::max(measured.stallMs, sinceTick.restart() - kTickMs);
    });
    const std::size_t messagesBefore = answers.messages.size();
    QElapsedTimer run;
    sinceTick.start();
    tick.start();
    run.start();
    form.Button1->click();
    while (answers.messages.size() == messagesBefore)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    measured.runSeconds = static_cast<double>(run.nsecsElapsed()) / 1e9;
    tick.stop();
    return measured;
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
    const std::string out = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

    Answers answers;
    const std::vector<std::string> photos = photosIn(argv[1]);
    WindowServices services;
    services.boxes = &answers;
    services.cursor = &answers;
    services.browseForFolder = [&out](const std::string &, const std::string &) { return out; };
    services.openLink = [](const QUrl &) {};
    services.fileChooser = [&photos](QWidget *) { return std::make_unique<GivenPhotos>(photos); };

    TMainForm form(services);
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
        const Measured m = resizeOnce(form, answers);
        worst.stallMs = std::max(worst.stallMs, m.stallMs);
        best.runSeconds = std::min(best.runSeconds, m.runSeconds);
    }
    if (answers.messages.back() != "Image(s) Resized!") {
        std::fprintf(stderr, "window_liveness: the run ended with: %s\n",
                     answers.messages.back().c_str());
        return 1;
    }
    std::printf("photos %zu\nstall_ms %lld\nrun_s %.3f\n", photos.size(),
                static_cast<long long>(worst.stallMs), best.runSeconds);
    return 0;
}
