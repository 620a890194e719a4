// SPDX-License-Identifier: GPL-3.0-or-later
// The window's pictures against the clock: the real window, offscreen, with its file dialog
// answered at once. Times run from the moment the dialog returns (the user's OK); a 10 ms timer
// on the GUI thread records how late it fires (the longest stall). Beside each figure stands
// the same work done the way the window did it before: each picture decoded at full size on the
// GUI thread inside its first paint, which is the sum of those decodes.
//
//   thumbnail_bench [--runs N] PHOTO_DIR          timings (make bench)
//   thumbnail_bench --memory COUNT PHOTO_DIR      peak memory and open files of a grid of COUNT
//   thumbnail_bench --cold-preview PHOTO           the preview as a fresh window's first work

#include "app/main_form.h"
#include "pictures/box_decode.h"
#include "pictures/picture_view.h"
#include "resize/jpeg_codec.h"
#include "resize/memory_policy.h"
#include "resize/nearest.h"
#include "resize/source_file.h"
#include "selection/picture_loader.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"
#include "sizing/size_inputs.h"
#include "window_support.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quorvant;
using Paths = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A window on the benchmark's desk, whose file dialog answers with `answer` and notes when it
// did: the user's OK. Messages of the size rules (a photo wider than 5000 pixels has one) are
// no concern here; errors are printed.
struct Bench
{
    Bench()
    {
        form = std::make_unique<TMainForm>(desk.services([this](const FileOpenRequest &) {
            ok = Clock::now();
            return std::optional<Paths>(answer);
        }));
        form->show();
        QApplication::processEvents();
    }

    // Runs the event loop until `done` holds; false after a minute.
    static bool runUntil(const std::function<bool()> &done) { return test::runEventsUntil(done); }

    test::QuietDesk desk;
    Paths answer;
    Clock::time_point ok;
    std::unique_ptr<TMainForm> form;
};

// Notes when each view is first drawn with the pixels of its picture.
class DrawnWatch : public QObject
{
public:
    explicit DrawnWatch(const std::vector<PictureView *> &views)
    {
        for (PictureView *view : views) {
            if (view) {
                view->installEventFilter(this);
                pending_.push_back(view);
            }
        }
    }
    // Every watched view has been drawn with complete pixels.
    bool allDrawn() const { return drawn_ == pending_.size(); }
    Clock::time_point last() const { return last_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *view = static_cast<PictureView *>(watched);
            const Picture &picture = view->picture();
            if (!picture.needsDecode(view->width(), view->height()) && !done_.contains(view)) {
                done_.push_back(view);
                ++drawn_;
                last_ = Clock::now();
            }
        }
        return false;
    }

private:
    std::vector<PictureView *> pending_;
    QList<PictureView *> done_;
    std::size_t drawn_ = 0;
    Clock::time_point last_;
};

// ---- The way it was: a full-size decode on the GUI thread at the first paint

double oldWayDecodeMs(const std::string &path, int box)
{
    struct Sink final : TargetRowSink
    {
        BoxPixels &pixels;
        int row = 0;
        explicit Sink(BoxPixels &p) : pixels(p) {}
        std::uint8_t *nextRow() override
        {
            return pixels.rgb.data() + std::size_t(row) * std::size_t(pixels.bytesPerLine());
        }
        void rowDone() override { ++row; }
    };
    const Clock::time_point start = Clock::now();
    const SourceFile source(path);
    JpegDecoder decoder(source);
    decoder.start();
    BoxPixels pixels = blankPixels(decoder.header().width, decoder.header().height, box, box);
    Sink sink(pixels);
    streamNearest(decoder, pixels.rect.width, pixels.rect.height, sink);
    decoder.finish();
    return msSince(start);
}

// The loader as it was: the whole file read for its header.
double oldWayLoadMs(const Paths &paths)
{
    const Clock::time_point start = Clock::now();
    for (const std::string &path : paths) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                      std::istreambuf_iterator<char>());
        const SourceFile source(path);
        if (!bytes.empty())
            JpegDecoder decoder(source);
    }
    return msSince(start);
}

// ---- Figures

struct GridFigures
{
    double inViewDrawn = 0; // ms from OK to every thumbnail in view drawn
    double allReady = 0;    // ms from OK to every thumbnail's pixels arrived
    double stall = 0;       // longest GUI-thread stall from OK to all arrived, ms
    double buildStall = 0;  // of which the building of the grid (the click handler)
};

GridFigures fillGrid(const Paths &paths)
{
    Bench bench;
    bench.answer = paths;
    test::LatenessProbe probe;
    probe.start();
    bench.form->btnMultiOpen->click(); // returns when the grid is built
    const double build = msSince(bench.ok);
    const std::vector<PictureView *> views = test::thumbnailViews(*bench.form);
    std::vector<PictureView *> inView(
        views.begin(), views.begin() + long(std::min<std::size_t>(16, paths.size())));
    DrawnWatch watch(inView);
    bench.runUntil([&] { return watch.allDrawn(); });
    GridFigures figures;
    figures.inViewDrawn =
        std::chrono::duration<double, std::milli>(watch.last() - bench.ok).count();
    bench.runUntil([&] {
        return std::none_of(views.begin(), views.end(), [](const PictureView *view) {
            return view && view->picture().needsDecode(view->width(), view->height());
        });
    });
    figures.allReady = msSince(bench.ok);
    figures.stall = probe.stop();
    figures.buildStall = build;
    return figures;
}

// Scrolls through the whole grid at full speed (one row of thumbnails every 16 ms frame) right
// after choosing it, and gives the longest stall meanwhile.
double scrollStall(const Paths &paths)
{
    Bench bench;
    bench.answer = paths;
    bench.form->btnMultiOpen->click();
    QScrollBar *bar = bench.form->scbThumb->verticalScrollBar();
    test::LatenessProbe probe;
    probe.start();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout,
                     [&] { bar->setValue(std::min(bar->maximum(), bar->value() + 105)); });
    frames.start(16);
    bench.runUntil([&] { return bar->value() == bar->maximum(); });
    frames.stop();
    bench.runUntil([&] { return picturesSettled(bench.form.get()); });
    return probe.stop();
}

struct PreviewFigures
{
    double firstDrawn = 0; // ms from OK to the first drawing with pixels
    double complete = 0;   // to the picture of the whole file
    double stall = 0;
};

PreviewFigures preview(const std::string &path)
{
    Bench bench;
    bench.answer = {path};
    DrawnWatch watch({bench.form->imgSingle});
    PictureView *view = bench.form->imgSingle;
    bool firstLookSeen = false;
    Clock::time_point firstLook;
    struct FirstLook : QObject
    {
        std::function<void()> onPaint;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                onPaint();
            return false;
        }
    } looks;
    looks.onPaint = [&] {
        if (!firstLookSeen && view->picture().hasPixels(view->width(), view->height())) {
            firstLookSeen = true;
            firstLook = Clock::now();
        }
    };
    view->installEventFilter(&looks);
    test::LatenessProbe probe;
    probe.start();
    bench.form->btnSingleOpen->click();
    bench.runUntil([&] { return watch.allDrawn(); });
    PreviewFigures figures;
    figures.stall = probe.stop();
    figures.firstDrawn = std::chrono::duration<double, std::milli>(firstLook - bench.ok).count();
    figures.complete = std::chrono::duration<double, std::milli>(watch.last() - bench.ok).count();
    return figures;
}

// ---- The photos

struct Photo
{
    std::string path;
    long long pixels;
};

std::vector<Photo> photosIn(const std::string &folder)
{
    std::vector<Photo> photos;
    const QStringList names =
        QDir(QString::fromStdString(folder)).entryList({"*.jpg"}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        const std::string path = folder + "/" + name.toStdString();
        const Picture picture = loadPicture(path);
        photos.push_back({path, static_cast<long long>(picture.width()) * picture.height()});
    }
    return photos;
}

// `count` paths taken round the photos in turn.
Paths cycle(const std::vector<Photo> &photos, std::size_t count)
{
    Paths paths;
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(photos[i % photos.size()].path);
    return paths;
}

void line(const char *what, double value, const char *unit, const char *goal, double before)
{
    std::printf("%-52s %9.1f %-13s %-14s %9.1f\n", what, value, unit, goal, before);
}

int timings(const std::string &folder, int runs)
{
    const std::vector<Photo> all = photosIn(folder);
    std::vector<Photo> large;
    std::copy_if(all.begin(), all.end(), std::back_inserter(large),
                 [](const Photo &p) { return p.pixels >= 8'000'000; });
    const auto biggest = std::max_element(all.begin(), all.end(),
                                          [](auto &a, auto &b) { return a.pixels < b.pixels; });
    if (all.empty() || large.empty())
        return std::fprintf(stderr, "thumbnail_bench: no photos in %s\n", folder.c_str()), 1;
    const Paths inView = cycle(large, 16);
    const Paths grid = cycle(all, 200);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));

    // Best of `runs` for each figure; the stalls likewise.
    GridFigures sixteen{1e9, 1e9, 1e9, 1e9}, twoHundred{1e9, 1e9, 1e9, 1e9};
    PreviewFigures big{1e9, 1e9, 1e9};
    double scrolling = 1e9;
    for (int run = 0; run < runs; ++run) {
        const GridFigures s = fillGrid(inView);
        sixteen.inViewDrawn = std::min(sixteen.inViewDrawn, s.inViewDrawn);
        sixteen.stall = std::min(sixteen.stall, s.stall);
        const GridFigures g = fillGrid(grid);
        twoHundred.inViewDrawn = std::min(twoHundred.inViewDrawn, g.inViewDrawn);
        twoHundred.allReady = std::min(twoHundred.allReady, g.allReady);
        twoHundred.stall = std::min(twoHundred.stall, g.stall);
        twoHundred.buildStall = std::min(twoHundred.buildStall, g.buildStall);
        const PreviewFigures p = preview(biggest->path);
        big.firstDrawn = std::min(big.firstDrawn, p.firstDrawn);
        big.complete = std::min(big.complete, p.complete);
        big.stall = std::min(big.stall, p.stall);
        scrolling = std::min(scrolling, scrollStall(grid));
    }

    // The way it was, once: every decode on the GUI thread, at full size, in the first paint.
    double oldInView = oldWayLoadMs(inView);
    for (const std::string &path : inView)
        oldInView += oldWayDecodeMs(path, 98);
    double oldAll = 0;
    std::vector<double> each;
    for (const std::string &path : grid) {
        each.push_back(oldWayDecodeMs(path, 98));
        oldAll += each.back();
    }
    double oldRow = 0; // a row of four scrolled into view decodes in one paint
    for (std::size_t i = 0; i + 4 <= each.size(); i += 4)
        oldRow = std::max(oldRow, each[i] + each[i + 1] + each[i + 2] + each[i + 3]);
    const double oldBuild = oldWayLoadMs(grid);
    const double oldPreview = oldWayLoadMs({biggest->path}) + oldWayDecodeMs(biggest->path, 473);
    double oldFirstPaint = 0; // the sixteen in view of the 200, all in the first paint
    for (std::size_t i = 0; i < 16; ++i)
        oldFirstPaint += each[i];

    std::printf("%d cores; best of %d runs; times from the file dialog's OK\n", cores, runs);
    std::printf("%-52s %9s %-13s %-14s %9s\n", "", "now", "", "goal", "before");
    line("16 photos >= 8 MP: all in view drawn", sixteen.inViewDrawn, "ms", "<= 500 ms",
         oldInView);
    line("200 photos: all thumbnails ready", twoHundred.allReady, "ms", "", oldAll + oldBuild);
    line("200 photos: per photo per core", twoHundred.allReady * cores / 200.0, "ms", "<= 25 ms",
         (oldAll + oldBuild) / 200.0);
    line("200 photos: the 16 in view drawn", twoHundred.inViewDrawn, "ms", "",
         oldBuild + oldFirstPaint);
    const std::string biggestName = biggest->path.substr(biggest->path.rfind('/') + 1);
    std::printf("preview of %s:\n", biggestName.c_str());
    line("  first drawn", big.firstDrawn, "ms", "<= 150 ms", oldPreview);
    line("  whole file drawn", big.complete, "ms", "", oldPreview);
    std::printf("longest GUI-thread stall:\n");
    line("  16 photos >= 8 MP, grid filling", sixteen.stall, "ms", "<= 50 ms", oldInView);
    line("  200 photos, grid filling", twoHundred.stall, "ms", "<= 50 ms",
         std::max(oldBuild, oldFirstPaint));
    line("    building the grid (the click handler)", twoHundred.buildStall, "ms", "", oldBuild);
    line("  200 photos, scrolling at full speed", scrolling, "ms", "<= 50 ms", oldRow);
    line("  preview", big.stall, "ms", "", oldPreview);
    return 0;
}

// The preview as the first thing a fresh window does: no memory of earlier decodes to reuse.
int coldPreview(const std::string &path)
{
    const PreviewFigures p = preview(path);
    std::printf("preview in a fresh window: first drawn %.1f ms, whole file %.1f ms, longest "
                "stall %.1f ms\n",
                p.firstDrawn, p.complete, p.stall);
    return 0;
}

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int openFiles()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

int memory(const std::string &folder, std::size_t count)
{
    const std::vector<Photo> all = photosIn(folder);
    if (all.empty())
        return std::fprintf(stderr, "thumbnail_bench: no photos in %s\n", folder.c_str()), 1;
    Bench bench;
    const long windowKiB = peakKiB();
    const int filesBefore = openFiles();
    int mostFiles = filesBefore;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout,
                     [&] { mostFiles = std::max(mostFiles, openFiles()); });
    sample.start(2);
    bench.answer = cycle(all, count);
    bench.form->btnMultiOpen->click();
    const std::vector<PictureView *> views = test::thumbnailViews(*bench.form);
    std::vector<PictureView *> inView(views.begin(),
                                      views.begin() + long(std::min<std::size_t>(16, count)));
    DrawnWatch watch(inView);
    bench.runUntil([&] { return watch.allDrawn(); });
    const long openedKiB = peakKiB();
    // Every thumbnail decoded, scrolled through to the end as a user would.
    QScrollBar *bar = bench.form->scbThumb->verticalScrollBar();
    bench.runUntil([&] {
        bar->setValue(std::min(bar->maximum(), bar->value() + 105));
        return bar->value() == bar->maximum() &&
               std::none_of(views.begin(), views.end(), [](const PictureView *view) {
                   return view && view->picture().needsDecode(view->width(), view->height());
               });
    });
    std::printf("%zu photos, peak RSS (goal <= 150 MiB): %ld MiB once those in view are drawn, "
                "%ld MiB once all are decoded; the empty window %ld MiB\n",
                count, openedKiB / 1024, peakKiB() / 1024, windowKiB / 1024);
    std::printf("%zu photos, open files: at most %d above the %d of the empty window\n", count,
                mostFiles - filesBefore, filesBefore);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    keepFreedMemoryForReuse(); // as the window does
    shareFreedMemoryBetweenThreads();
    QApplication app(argc, argv);
    // The window as it first starts, not with the settings of whoever runs the benchmark.
    const QTemporaryDir noSettings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, noSettings.path());
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--memory")
        return memory(args[2], std::stoul(args[1]));
    if (args.size() == 2 && args[0] == "--cold-preview")
        return coldPreview(args[1]);
    int runs = 3;
    if (args.size() == 3 && args[0] == "--runs") {
        runs = std::max(1, std::stoi(args[1]));
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: thumbnail_bench [--runs N] PHOTO_DIR\n"
                             "       thumbnail_bench --memory COUNT PHOTO_DIR\n"
                             "       thumbnail_bench --cold-preview PHOTO\n");
        return 2;
    }
    return timings(args[0], runs);
}
