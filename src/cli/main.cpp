// quorvant-resize: the resize engine for scripts, with the window's naming and size rules.

#include "options.h"
#include "signal_stop.h"
#include "terminal_text.h"

#include "resize/batch.h"
#include "resize/error.h"
#include "resize/memory_policy.h"
#include "sizing/target_size.h"

#include <algorithm>
#include <cerrno>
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

// "files done / total, percentage" on one line of the terminal, redrawn as files finish; and
// a line for each photo the decoder had to patch up.
class TerminalProgress : public BatchObserver
{
public:
    TerminalProgress(std::size_t total, bool shown) : total_(total), shown_(shown) { draw(0); }

    void fileStarting(std::size_t, const std::string &source) override { source_ = source; }

    void fileWarning(std::size_t index, const std::string &warning) override
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s: warning: %s: %s\n", kProgram,
                     cli::escapedForTerminal(source_).c_str(),
                     cli::escapedForTerminal(warning).c_str());
        draw(index);
    }

    void fileFinished(std::size_t index) override { draw(index + 1); }

    void fileSkipped(std::size_t index, const std::string &output) override
    {
        if (shown_)
            std::fputs("\r\033[K", stderr);
        std::fprintf(stderr, "%s: %s: exists, skipped\n", kProgram,
                     cli::escapedForTerminal(output).c_str());
        draw(index + 1);
    }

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
        std::fprintf(
            stderr, "\r\033[KResizing %zu/%zu  %d%%", done, total_,
            gaugePercent(static_cast<long long>(done), 0, static_cast<long long>(total_)));
        std::fflush(stderr);
    }

    std::size_t total_;
    bool shown_;
    std::string source_;
};

// A run that may skip says how many it wrote and skipped; otherwise the line is as it was.
std::string resultLine(const RunRequest &request, const RunOutcome &result)
{
    std::string line = "Image(s) Resized!";
    if (request.settings.existing == ExistingOutputs::Keep)
        line += " " + std::to_string(result.written) + " written, " +
                std::to_string(result.skipped) + " skipped.";
    return line + "\n";
}

int usageFailure(const std::string &message)
{
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", kProgram,
                 cli::escapedForTerminal(message).c_str(), kProgram);
    return 2;
}

// Writes to standard output and makes sure it got there: a full disk or a closed pipe is a
// failure of the run to report, not a success.
int printResult(const std::string &text, int status)
{
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) == EOF) {
        const int err = errno;
        std::fprintf(stderr, "%s: write error: %s\n", kProgram, systemErrorText(err).c_str());
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any other thread: every thread must leave these signals to the watcher.
    cli::SignalStop signals;
    // Past a file size limit, let the write fail with "File too large" and report it, rather
    // than be killed halfway through a run; likewise a closed pipe on standard output.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    keepFreedMemoryForReuse();
    const unsigned cores = std::thread::hardware_concurrency();
    cli::Options options;
    try {
        options = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc),
                                    cores > 0 ? static_cast<int>(cores) : 1);
    } catch (const cli::UsageError &e) {
        return usageFailure(e.message);
    }
    if (options.help)
        return printResult(cli::usageText(), 0);
    if (options.version)
        return printResult(std::string(kProgram) + " " + kVersion + "\n", 0);
    struct stat st;
    if (::stat(options.destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usageFailure(options.destination + ": not an existing folder");

    TerminalProgress progress(options.files.size(), !options.quiet && ::isatty(STDERR_FILENO));
    const RunRequest request = cli::requestOf(options);
    const RunOutcome outcome = runResize(request, &progress, signals.token());
    progress.end();
    switch (outcome.ending) {
    case RunOutcome::Ending::Done:
        break;
    case RunOutcome::Ending::Stopped:
        return 128 + signals.signal();
    case RunOutcome::Ending::Failed:
        std::fprintf(stderr, "%s: %s: %s\n", kProgram,
                     cli::escapedForTerminal(outcome.failure.source).c_str(),
                     cli::escapedForTerminal(outcome.failure.message).c_str());
        return 1;
    }
    return printResult(resultLine(request, outcome), 0);
}
