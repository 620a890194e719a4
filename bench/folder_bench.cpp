// SPDX-License-Identifier: GPL-3.0-or-later
// folder_bench WORK_DIR [FILES]: a tree of FILES small photos (default 10,000, a hundred to a
// folder, two levels deep) made in WORK_DIR, then:
//   - the engine: listing the tree, and listing it and starting a run of it (the clash check
//     over the whole tree included) until the first output is written;
//   - the window, offscreen: the folder taken as a drop takes it, the longest time the GUI
//     thread went without handling an event while it was listed, and from Resize to the first
//     output.
// Prints "name value" lines.

#include "app/main_form.h"
#include "resize/batch.h"
#include "resize/picture_walk.h"
#include "window_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using namespace quorvant;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A 32 x 24 gray gradient as a JPEG: the smallest photo that is still a real one.
std::vector<unsigned char> smallPhoto()
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = 32;
    cinfo.image_height = 24;
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    unsigned char row[32];
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < 32; ++x)
            row[x] = static_cast<unsigned char>(x * 8 + cinfo.next_scanline);
        JSAMPROW rows[] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<unsigned char> bytes(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

std::string makeTree(const std::string &work, int files)
{
    const std::string root = work + "/library";
    fs::remove_all(root);
    const std::vector<unsigned char> photo = smallPhoto();
    for (int i = 0; i < files; ++i) {
        const std::string folder =
            root + "/" + std::to_string(2000 + i / 1000) + "/" + std::to_string(i / 100 % 10);
        if (i % 100 == 0)
            fs::create_directories(folder);
        std::ofstream(folder + "/IMG_" + std::to_string(i % 100) + ".jpg", std::ios::binary)
            .write(reinterpret_cast<const char *>(photo.data()),
                   static_cast<std::streamsize>(photo.size()));
    }
    return root;
}

class Collect : public PictureWalkObserver
{
public:
    void found(FoundPicture picture) override
    {
        request.sources.push_back(std::move(picture.path));
        request.subfolders.push_back(std::move(picture.subfolder));
    }
    void unreadable(const std::string &, const std::string &) override {}
    RunRequest request{.target = TargetRule::percent(50, 50)};
};

// Stops the run at its first output: the time to it is what is measured.
class FirstOutput : public BatchObserver
{
public:
    explicit FirstOutput(std::stop_source &stop) : stop_(stop) {}
    void fileFinished(std::size_t) override
    {
        if (!at)
            at = Clock::now();
        stop_.request_stop();
    }
    std::optional<Clock::time_point> at;

private:
    std::stop_source &stop_;
};

void engine(const std::string &root, const std::string &out)
{
    Collect listed;
    auto start = Clock::now();
    walkPictures(root, listed);
    std::printf("engine_list_s %.3f\n", secondsSince(start));

    fs::remove_all(out);
    fs::create_directories(out);
    start = Clock::now();
    Collect collect;
    walkPictures(root, collect);
    collect.request.folderPath = destinationFolderPath(out);
    collect.request.settings.jobs = 2;
    std::stop_source stop;
    FirstOutput first(stop);
    runResize(collect.request, &first, stop.get_token());
    std::printf("engine_files %zu\nengine_first_output_s %.3f\n", collect.request.sources.size(),
                first.at ? std::chrono::duration<double>(*first.at - start).count() : -1.0);
}

int window(const std::string &root, const std::string &out)
{
    fs::remove_all(out);
    fs::create_directories(out);
    test::QuietDesk desk;
    TMainForm form(desk.services([](const FileOpenRequest &) { return std::nullopt; }, out));
    form.show();
    while (!form.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    test::LatenessProbe probe;
    probe.start();
    const auto start = Clock::now();
    form.takeFiles({root}, {});
    test::runEventsUntil([&] { return !form.isListing(); }, std::chrono::hours(1));
    const double listed = secondsSince(start);
    const double stall = probe.stop();
    std::printf("window_files %zu\nwindow_list_s %.3f\nwindow_list_stall_ms %.0f\n",
                form.selection().FileList().size(), listed, stall);

    const std::string first = out + "/library/2000/0/IMG_0.jpg";
    const auto resize = Clock::now();
    form.Button1->click();
    test::runEventsUntil([&] { return fs::exists(first) || !desk.errors.empty(); },
                         std::chrono::hours(1));
    std::printf("window_first_output_s %.3f\n", secondsSince(resize));
    form.Button2->click(); // Stop: the rest is not what is measured
    test::runEventsUntil([&] { return !form.isRunning(); }, std::chrono::hours(1));
    return desk.errors.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: folder_bench WORK_DIR [FILES]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string work = argv[1];
    const int files = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
    const std::string root = makeTree(work, files);
    engine(root, work + "/out-engine");
    const int status = window(root, work + "/out-window");
    fs::remove_all(root);
    fs::remove_all(work + "/out-engine");
    fs::remove_all(work + "/out-window");
    return status;
}
