// quorvant-resize: the resize engine for scripts, with the window's naming and size rules.

#include "options.h"

#include "resize/batch.h"
#include "resize/memory_policy.h"
#include "sizing/target_size.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace quorvant;

constexpr const char *kProgram = "quorvant-resize";
constexpr const char *kVersion = "1.0.1";

// "files done / total, percentage" on one line of the terminal, redrawn as files finish.
class TerminalProgress : public BatchObserver
{
public:
    TerminalProgress(std::size_t total, bool shown) : total_(total), shown_(shown) { draw(0); }

    void fileFinished(std::size_t index) override { draw(index + 1); }

    // Leaves the last state on its line: after a failure it shows the files finished before it.
    void end()
    {
        if (shown_)
            std::fputc('\n', stderr);
    }

private:
    void draw(std::size_t done)
    {
        if (!shown_)
            return;
        std::fprintf(stderr, "\r\033[KResizing %zu/%zu  %d%%", done, total_,
                     GaugePercent(static_cast<long long>(done), 0,
                                  static_cast<long long>(total_)));
        std::fflush(stderr);
    }

    std::size_t total_;
    bool shown_;
};

TargetSizeFor targetSizeOf(const cli::Options &options)
{
    if (!options.percent)
        return TargetSizeByTexts({*options.widthText, *options.heightText});
    return TargetSizeByPercent(*options.percent, *options.percent);
}

int usageFailure(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 message.c_str(), kProgram);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Past a file size limit, let the write fail with "File too large" and report it, rather
    // than be killed halfway through a run.
    std::signal(SIGXFSZ, SIG_IGN);
    keepFreedMemoryForReuse();
    const unsigned cores = std::thread::hardware_concurrency();
    cli::Options options;
    try {
        options = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc),
                                    cores > 0 ? static_cast<int>(cores) : 1);
    } catch (const cli::UsageError &e) {
        return usageFailure(e.message);
    }
    if (options.help) {
        std::fputs(cli::usageText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, kVersion);
        return 0;
    }
    struct stat st;
    if (::stat(options.destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usageFailure(options.destination + ": not an existing folder");

    TerminalProgress progress(options.files.size(), !options.quiet && ::isatty(STDERR_FILENO));
    try {
        RunBatch(options.files, DestinationFolderPath(options.destination), targetSizeOf(options),
                 options.jobs, &progress);
    } catch (const BatchFailure &failure) {
        progress.end();
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, failure.source.c_str(), failure.what());
        return 1;
    }
    progress.end();
    std::puts("Image(s) Resized!");
    return 0;
}
