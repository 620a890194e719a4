// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target over a whole run: a few files of arbitrary bytes under names that can meet
// one another (the same name in two folders, "Copy " names, symbolic links, missing files), a
// destination among those folders, a number of jobs, strictness and a stop part-way; then
// runResize. Whatever the input, a run must end done, stopped or failed in order; no
// source may change, no temporary may stay, and every output the run reports must be a whole
// JPEG of the target size. A broken rule aborts, which libFuzzer keeps as a finding.
//
// Input: byte 0 chooses the jobs (bits 0-1), strict (bit 2), the destination (bits 3-4) and a
// stop (bit 5, after as many files as byte 1 says); bytes 1-2 the target size. Then up to eight
// files, each a byte of kind and name, two bytes of length (little-endian) and its content.

#include "base/error.h"
#include "resize/batch.h"
#include "resize/jpeg_codec.h"
#include "resize/memory_budget.h"
#include "resize/source_file.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr const char *kNames[] = {"a.jpg", "b.jpg", "Copy a.jpg", "Copy b.jpg"};

[[noreturn]] void broken(const std::string &rule)
{
    std::fprintf(stderr, "batch_fuzzer: %s\n", rule.c_str());
    std::abort();
}

fs::path root()
{
    return quorvant::fuzz::scratchFolder();
}

Bytes contentOf(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write(const fs::path &path, const std::uint8_t *data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
}

// Records the files committed, and asks for the stop when told to.
class Watcher : public quorvant::BatchObserver
{
public:
    Watcher(std::stop_source &stop, int stopAfter) : stop_(stop), stopAfter_(stopAfter) {}
    void fileFinished(std::size_t index) override
    {
        if (index != finished.size())
            broken("files finished out of order");
        finished.push_back(index);
        if (static_cast<int>(finished.size()) == stopAfter_)
            stop_.request_stop();
    }
    std::vector<std::size_t> finished;

private:
    std::stop_source &stop_;
    int stopAfter_;
};

void checkOutput(const std::string &path, int width, int height)
{
    try {
        const quorvant::SourceFile file(path);
        quorvant::JpegDecoder decoder(file);
        if (decoder.header().width != width || decoder.header().height != height)
            broken("output of the wrong size: " + path);
    } catch (const quorvant::Error &e) {
        broken("output unreadable: " + path + ": " + e.what());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    const int jobs = 1 + (data[0] & 3);
    const bool strict = data[0] & 4;
    const int destination = (data[0] >> 3) & 3;
    const int stopAfter = data[0] & 32 ? data[1] % 4 : -1;
    const int width = 1 + data[1] % 37, height = 1 + data[2] % 29;

    fs::remove_all(root());
    fs::create_directory(root());
    const fs::path folders[] = {root() / "x", root() / "y", root() / "out"};
    for (const fs::path &folder : folders)
        fs::create_directories(folder);

    std::vector<std::string> sources;
    std::map<std::string, Bytes> regular; // sources that are files, with their bytes
    std::size_t at = 3;
    while (at + 3 <= size && sources.size() < 8) {
        const std::uint8_t kind = data[at];
        const std::size_t length =
            std::min<std::size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        const fs::path path = folders[(kind >> 2) & 1] / kNames[kind & 3];
        const std::uint8_t *content = data + at + 3;
        at += 3 + length;
        switch ((kind >> 3) & 3) {
        case 0: // a file, or another name in the list for one already written
        case 1:
            if (!fs::exists(fs::symlink_status(path)))
                write(path, content, length);
            break;
        case 2: // a symbolic link to the same name in the other folder, there or not
            if (!fs::exists(fs::symlink_status(path)))
                fs::create_symlink(folders[((kind >> 2) & 1) ^ 1] / kNames[kind & 3], path);
            break;
        default: // missing
            break;
        }
        sources.push_back(path);
    }
    for (const std::string &source : sources) {
        if (fs::is_regular_file(fs::symlink_status(source)))
            regular[source] = contentOf(source);
    }

    static quorvant::MemoryBudget budget(256 << 20);
    quorvant::ResizeSettings options;
    options.strict = strict;
    options.budget = &budget;
    std::stop_source stop;
    if (stopAfter == 0)
        stop.request_stop();
    Watcher watcher(stop, stopAfter);
    const std::string folderPath =
        destination == 3 ? folders[2].string() + "/" : folders[destination % 2].string() + "/./";
    options.jobs = jobs;
    using Ending = quorvant::RunOutcome::Ending;
    const quorvant::RunOutcome outcome = quorvant::runResize(
        {sources, folderPath, quorvant::TargetRule::exact(width, height), options}, &watcher,
        stop.get_token());
    if (outcome.ending == Ending::Done && watcher.finished.size() != sources.size())
        broken("a run that ended normally skipped files");
    if (outcome.ending == Ending::Failed && outcome.failure.index != watcher.finished.size())
        broken("failure reported out of order");
    if (outcome.ending == Ending::Stopped && outcome.finished() != watcher.finished.size())
        broken("stop reported out of order");

    for (const auto &[path, bytes] : regular) {
        if (!fs::is_regular_file(fs::symlink_status(path)) || contentOf(path) != bytes)
            broken("a source changed: " + path);
    }
    for (const fs::path &folder : folders) {
        for (const auto &entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with(".quorvant-"))
                broken("temporary left behind: " + entry.path().string());
        }
    }
    for (const std::size_t index : watcher.finished)
        checkOutput(quorvant::outputPathFor(sources[index], folderPath), width, height);
    if (budget.inUse() != 0)
        broken("memory left reserved");
    return 0;
}
