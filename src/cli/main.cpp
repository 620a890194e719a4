// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-resize: the resize engine for scripts, with the window's naming and size rules.

#include "inputs.h"
#include "options.h"
#include "signal_stop.h"
#include "terminal_text.h"

#include "about/about.h"
#include "base/error.h"
#include "base/target_size.h"
#include "resize/batch.h"
#include "resize/memory_policy.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace quorvant;

constexpr const char *kProgram = "quorvant-resize";

// Where the tool's report goes: the progress line on a terminal, the paths of the outputs on
// standard output when asked for, the notes on standard error.
struct ReportStyle
{
    bool progress = false;     // standard error is a terminal, and the run is not quiet
    bool eraseToEnd = false;   // that terminal takes ESC[K: it is not a dumb one
    bool skipNotes = true;     // "exists, skipped" is said
    bool printOutputs = false; // each output's path goes to standard output
    bool nulSeparated = false; // ... as it is, ended by a NUL byte rather than quoted on a line

    static ReportStyle of(const cli::ToolInputs &options)
    {
        const char *term = std::getenv("TERM");
        return {
            .progress = !options.quiet && ::isatty(STDERR_FILENO),
            .eraseToEnd = term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0,
            .skipNotes = !options.quiet,
            .printOutputs = options.printOutputs,
            .nulSeparated = options.nulSeparated,
        };
    }
};

// "files done / total, percentage" on one line of the terminal, redrawn as files finish; a line
// for each photo the decoder had to patch up or that was skipped; the outputs' paths.
class RunReport : public BatchObserver
{
public:
    RunReport(std::size_t total, ReportStyle style) : total_(total), style_(style) { draw(0); }

    void fileStarting(std::size_t, const std::string &source) override { source_ = source; }

    void fileWarning(std::size_t index, const std::string &warning) override
    {
        clearLine();
        std::fprintf(stderr, "%s: warning: %s: %s\n", kProgram, cli::quotedName(source_).c_str(),
                     cli::escapedForTerminal(warning).c_str());
        draw(index);
    }

    void fileWritten(std::size_t, const std::string &output) override
    {
        if (!style_.printOutputs || outputErrno_ != 0)
            return;
        const std::string line =
            style_.nulSeparated ? output + '\0' : cli::quotedName(output) + '\n';
        // At once, so that a script reading the list can work on each output as it comes.
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
            std::fflush(stdout) == EOF)
            outputErrno_ = errno != 0 ? errno : EIO;
    }

    void fileFinished(std::size_t index) override { draw(index + 1); }

    void fileSkipped(std::size_t index, const std::string &output) override
    {
        if (style_.skipNotes) {
            clearLine();
            std::fprintf(stderr, "%s: %s: exists, skipped\n", kProgram,
                         cli::quotedName(output).c_str());
        }
        draw(index + 1);
    }

    // Leaves the last state on its line: after a failure it shows the files finished before it.
    void end()
    {
        if (style_.progress)
            std::fputc('\n', stderr);
    }

    // The errno of a failed write of the outputs' list, 0 when none failed.
    int outputErrno() const { return outputErrno_; }

private:
    void clearLine()
    {
        if (!style_.progress)
            return;
        if (style_.eraseToEnd)
            std::fputs("\r\033[K", stderr);
        else
            std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_), "");
    }

    void draw(std::size_t done)
    {
        if (!style_.progress)
            return;
        const std::string text = "Resizing " + std::to_string(done) + "/" +
                                 std::to_string(total_) + "  " +
                                 std::to_string(gaugePercent(static_cast<long long>(done), 0,
                                                             static_cast<long long>(total_))) +
                                 "%";
        // A dumb terminal knows no ESC[K: spaces cover what a longer line left.
        const std::size_t cover = style_.eraseToEnd ? 0 : drawn_ - std::min(drawn_, text.size());
        std::fprintf(stderr, "\r%s%s%*s", style_.eraseToEnd ? "\033[K" : "", text.c_str(),
                     static_cast<int>(cover), "");
        drawn_ = text.size();
        std::fflush(stderr);
    }

    std::size_t total_;
    ReportStyle style_;
    std::string source_;
    std::size_t drawn_ = 0; // characters of the progress line on the screen
    int outputErrno_ = 0;
};

// "quorvant-resize: <source>: <message> (<the codec's words>)".
void reportFailure(const PhotoFailure &failure)
{
    std::string line = std::string(kProgram) + ": ";
    if (!failure.source.empty())
        line += cli::quotedName(failure.source) + ": ";
    line += cli::escapedForTerminal(failure.message);
    if (!failure.detail.empty())
        line += " (" + cli::escapedForTerminal(failure.detail) + ")";
    std::fprintf(stderr, "%s\n", line.c_str());
}

// A run that may skip says how many it wrote and skipped; otherwise the line is as it was.
std::string resultLine(const RunRequest &request, const RunOutcome &result)
{
    std::string line = "Image(s) Resized!";
    if (request.settings.existing == ExistingOutputs::Keep)
        line += " " + std::to_string(result.written) + " written, " +
                std::to_string(result.skipped) + " skipped.";
    return line + "\n";
}

int writeFailure(int err)
{
    std::fprintf(stderr, "%s: write error: %s\n", kProgram, systemErrorText(err).c_str());
    return 1;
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
    if (std::fputs(text.c_str(), stdout) == EOF || std::fflush(stdout) == EOF)
        return writeFailure(errno);
    return status;
}

int run(int argc, char **argv, const cli::SignalStop &signals)
{
    // Past a file size limit, let the write fail with "File too large" and report it, rather
    // than be killed halfway through a run; likewise a closed pipe on standard output.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    keepFreedMemoryForReuse();
    const unsigned cores = std::thread::hardware_concurrency();
    cli::CommandLine line;
    try {
        line = cli::parseOptions(std::vector<std::string>(argv + 1, argv + argc),
                                 cores > 0 ? static_cast<int>(cores) : 1);
    } catch (const cli::UsageError &e) {
        return usageFailure(e.message);
    }
    if (line.help)
        return printResult(cli::usageText(), 0);
    if (line.version)
        return printResult(std::string(kProgram) + " " + kVersion + "\n" + kLicenceLines, 0);
    const cli::ToolInputs &options = line.inputs;
    struct stat st;
    if (::stat(options.destination.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return usageFailure(cli::quotedName(options.destination) + ": not an existing folder");

    RunRequest &request = line.request;
    const bool strict = request.settings.strict;
    try {
        // With --strict a file that cannot be told a picture or not fails the run before anything
        // is written, as a photo that cannot be read would fail it.
        bool leftOut = false;
        cli::Inputs inputs = cli::gatherInputs(
            options, stdin,
            [&](const std::string &path, const std::string &reason) {
                leftOut = true;
                std::fprintf(stderr, "%s: %s%s: %s%s\n", kProgram,
                             strict ? "" : "warning: ", cli::quotedName(path).c_str(),
                             cli::escapedForTerminal(reason).c_str(), strict ? "" : "; left out");
            },
            signals.token());
        if (signals.token().stop_requested())
            return 128 + signals.signal();
        if (leftOut && strict)
            return 1;
        request.sources = std::move(inputs.sources);
        request.subfolders = std::move(inputs.subfolders);
    } catch (const cli::UsageError &e) {
        return usageFailure(e.message);
    } catch (const cli::InputError &e) {
        std::fprintf(stderr, "%s: %s: %s\n", kProgram, cli::quotedName(e.path).c_str(),
                     cli::escapedForTerminal(e.message).c_str());
        return 1;
    }

    RunReport report(request.sources.size(), ReportStyle::of(options));
    const RunOutcome outcome = runResize(request, &report, signals.token());
    report.end();
    if (outcome.ending == RunOutcome::Ending::Stopped)
        return 128 + signals.signal();
    for (const PhotoFailure &failure : outcome.failures)
        reportFailure(failure);
    if (report.outputErrno() != 0)
        return writeFailure(report.outputErrno());
    if (outcome.ending == RunOutcome::Ending::Failed)
        return 1;
    if (options.quiet || options.printOutputs)
        return 0;
    return printResult(resultLine(request, outcome), 0);
}

} // namespace

// Nothing ends in an uncaught exception, which would abort with a core file: what the engine
// does not report as a photo's failure (memory that cannot be had while lists and plans are
// made) is reported here, and the run fails.
int main(int argc, char **argv)
{
    try {
        // Before any other thread: every thread must leave these signals to the watcher.
        const cli::SignalStop signals;
        return run(argc, argv, signals);
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "%s: %s\n", kProgram, kOutOfResourcesMessage);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, cli::escapedForTerminal(e.what()).c_str());
    } catch (...) {
        std::fprintf(stderr, "%s: unexpected failure\n", kProgram);
    }
    return 1;
}
