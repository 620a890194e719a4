// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-resize under attack and bad luck: signals, hostile files beside each other, damaged
// photos, names that would drive the terminal, and a standard output that takes nothing.

#include "base/error.h"
#include "cli/terminal_text.h"

#include "hostile_jpeg.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quorvant {
namespace {

using test::Bytes;

const std::string &tool()
{
    static const std::string path = test::binDir() + "/quorvant-resize";
    return path;
}

// quorvant-resize running in the background, its standard error gathered in a file.
class RunningTool
{
public:
    // `standardInput`: a descriptor the tool reads as its standard input; /dev/null when -1.
    RunningTool(const std::vector<std::string> &args, bool namedTemporaries,
                int standardInput = -1)
    {
        std::vector<std::string> env;
        for (char **e = environ; *e; ++e) {
            const std::string entry(*e);
            if (!namedTemporaries || !entry.starts_with("ASAN_OPTIONS="))
                env.push_back(entry);
        }
        if (namedTemporaries) {
            env.push_back("LD_PRELOAD=" NO_UNNAMED_TEMPORARIES_LIBRARY);
            env.push_back("QUORVANT_REFUSE_UNNAMED_TEMPORARIES=1");
            // The preloaded library comes before the sanitizers' runtime in a sanitized build.
            const char *asan = std::getenv("ASAN_OPTIONS");
            env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                          ":verify_asan_link_order=0");
        }
        std::vector<char *> argv = {const_cast<char *>(tool().c_str())};
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (std::string &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (standardInput >= 0)
            posix_spawn_file_actions_adddup2(&actions, standardInput, 0);
        else
            posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors_.file("err").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child decides for itself what to do with the signals, whatever this test does.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, stops;
        sigemptyset(&none);
        sigemptyset(&stops);
        for (const int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, s);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &stops);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int failed =
            posix_spawn(&pid_, tool().c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0)
            throw std::runtime_error("posix_spawn: " + systemErrorText(failed));
    }

    ~RunningTool()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    void signal(int s) { ::kill(pid_, s); }

    bool running() { return pid_ > 0 && !reap(WNOHANG); }
    pid_t pid() const { return pid_; }

    // Waits for the end; the exit status, or 128 + the signal that killed it.
    int wait()
    {
        if (pid_ > 0)
            reap(0);
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }

    // Waits for the end at most `limit`; the status as wait() gives it, nothing when the tool
    // still runs then.
    std::optional<int> waitAtMost(std::chrono::seconds limit)
    {
        const auto giveUp = std::chrono::steady_clock::now() + limit;
        const int ended = pid_ > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
        while (running() && std::chrono::steady_clock::now() < giveUp) {
            // Without a process descriptor (an old kernel) the end is looked for now and then.
            pollfd fd = {ended, POLLIN, 0};
            ::poll(&fd, ended >= 0 ? 1 : 0, ended >= 0 ? 1000 : 10);
        }
        if (ended >= 0)
            ::close(ended);
        if (pid_ > 0)
            return std::nullopt;
        return wait();
    }

    std::string errors() const
    {
        std::ifstream in(errors_.file("err"));
        return {std::istreambuf_iterator<char>(in), {}};
    }
    long peakKiB() const { return peakKiB_; }

private:
    bool reap(int options)
    {
        rusage usage = {};
        if (::wait4(pid_, &status_, options, &usage) != pid_)
            return false;
        pid_ = 0;
        peakKiB_ = usage.ru_maxrss;
        return true;
    }

    test::TempDir errors_;
    pid_t pid_ = 0;
    int status_ = 0;
    long peakKiB_ = 0;
};

bool isTemporary(const std::string &name)
{
    return name.starts_with(".quorvant-");
}

bool isOutput(const std::string &name)
{
    return !isTemporary(name);
}

// Waits until an entry that passes the test appears in a folder, or the tool ends: the tool's
// progress seen from outside, told by the kernel as it happens (a temporary may live for less
// time than any polling would look).
bool waitForEntry(RunningTool &run, const test::TempDir &dir, bool (*test)(const std::string &))
{
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0 || ::inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
        throw std::runtime_error("inotify: " + systemErrorText(errno));
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, run.pid(), 0));
    const auto closeAll = [&] {
        ::close(watch);
        if (ended >= 0)
            ::close(ended);
    };
    // What came before the watch.
    const auto entries = dir.entries();
    if (std::any_of(entries.begin(), entries.end(), test)) {
        closeAll();
        return true;
    }
    pollfd fds[] = {{watch, POLLIN, 0}, {ended, POLLIN, 0}};
    alignas(inotify_event) char buffer[4096];
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        // Without a process descriptor (an old kernel) the end is looked for now and then.
        const int timeout = ended >= 0 ? static_cast<int>(left.count()) : 100;
        if (::poll(fds, ended >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR)
            break;
        if (fds[1].revents != 0 || !run.running())
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            if (event->len > 0 && test(event->name)) {
                closeAll();
                return true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    closeAll();
    return false;
}

// A batch long enough to be caught in the middle: the same photo a hundred times, at full size.
std::vector<std::string> longBatch(const test::TempDir &src)
{
    const Bytes jpeg = test::encodeJpeg(test::patternRaster(1200, 900, 3));
    std::vector<std::string> args = {"--percent", "100", "--jobs", "2"};
    for (int i = 0; i < 100; ++i) {
        const std::string name = src.file("p" + std::to_string(100 + i) + ".jpg");
        test::writeFile(name, jpeg);
        args.push_back(name);
    }
    return args;
}

class SignalTest : public ::testing::TestWithParam<std::tuple<int, bool>> // signal, named temps
{
};

TEST_P(SignalTest, StopsLeavingOnlyCompleteOutputs)
{
    const auto [signal, namedTemporaries] = GetParam();
    test::TempDir src, dest;
    std::vector<std::string> args = longBatch(src);
    args.insert(args.end(), {"--dest", dest.path()});
    RunningTool run(args, namedTemporaries);
    // With named temporaries, catch it while one is being written.
    ASSERT_TRUE(waitForEntry(run, dest, namedTemporaries ? isTemporary : isOutput))
        << run.errors();
    run.signal(signal);
    EXPECT_EQ(run.wait(), 128 + signal) << run.errors();

    const auto entries = dest.entries();
    EXPECT_LT(entries.size(), 100u) << "stopped before the end";
    for (const std::string &name : entries) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(isTemporary(name));
        EXPECT_EQ(test::decodeJpeg(test::readFile(dest.file(name))).raster.width, 1200);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM, SIGHUP),
                                            ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "_named_temporaries" : "");
                         });

// Killed outright, a run leaves its temporary; the next run into the folder sweeps it away.
TEST(Signals, TemporaryLeftByAKilledRunIsSweptByTheNext)
{
    test::TempDir src, dest;
    std::vector<std::string> args = longBatch(src);
    args.insert(args.end(), {"--dest", dest.path()});
    RunningTool killed(args, true);
    ASSERT_TRUE(waitForEntry(killed, dest, isTemporary)) << killed.errors();
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.wait(), 128 + SIGKILL);
    const auto left = dest.entries();
    ASSERT_TRUE(std::any_of(left.begin(), left.end(), isTemporary));

    const auto next =
        test::runCommand({tool(), "--percent", "10", "--dest", dest.path(), src.file("p100.jpg")});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    const auto after = dest.entries();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), isTemporary));
}

// Every thread of the process asleep, with the stop signals blocked in it (so the tool has set
// up its stop), seen twice with no thread run in between: the tool waits for something from
// outside, and a thread that is only slow (ready to run) does not pass for one that waits.
bool waitsWithStopsBlocked(pid_t pid)
{
    const auto look = [pid]() -> std::optional<std::map<std::string, std::string>> {
        std::map<std::string, std::string> threads;
        std::error_code error;
        for (std::filesystem::directory_iterator task("/proc/" + std::to_string(pid) + "/task",
                                                      error);
             !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
            std::ifstream status(task->path() / "status");
            std::string line, switches;
            bool asleep = false, blocked = false;
            while (std::getline(status, line)) {
                if (line.starts_with("State:"))
                    asleep = line.find("S (sleeping)") != std::string::npos;
                else if (line.starts_with("SigBlk:"))
                    blocked = (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
                else if (line.find("ctxt_switches:") != std::string::npos)
                    switches += line;
            }
            if (!asleep || !blocked)
                return std::nullopt;
            threads.emplace(task->path().filename().string(), switches);
        }
        if (error || threads.empty())
            return std::nullopt;
        return threads;
    };
    const auto first = look();
    return first && first == look();
}

// Waits until the tool waits for its list; false when it ends, or still runs after 20 s.
bool waitForTheWait(RunningTool &run)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (run.running() && std::chrono::steady_clock::now() < giveUp) {
        if (waitsWithStopsBlocked(run.pid()))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A list that never comes (a FIFO nobody opens, a pipe nobody writes): the first stop signal
// ends the wait at once, and the tool exits as a stop ends a run.
TEST(Lists, AStopEndsTheWaitForAListThatNeverComes)
{
    test::TempDir dir, dest;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        for (const bool named : {true, false}) {
            SCOPED_TRACE(std::string(sigabbrev_np(signal)) + (named ? " FIFO" : " pipe"));
            RunningTool run({"-p", "50", "-d", dest.path(), "--files-from", named ? fifo : "-"},
                            false, named ? -1 : pipe[0]);
            ASSERT_TRUE(waitForTheWait(run)) << run.errors();
            run.signal(signal);
            EXPECT_EQ(run.waitAtMost(std::chrono::seconds(10)), 128 + signal);
            EXPECT_EQ(run.errors(), "");
        }
    }
    ::close(pipe[0]);
    ::close(pipe[1]);
    EXPECT_TRUE(dest.entries().empty());
}

// The wait for a FIFO's writer is no end of the list: what the writer gives, when it comes, is
// read to its end.
TEST(Lists, AFifosListIsReadWhenItsWriterComes)
{
    test::TempDir dir, dest;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::writeFile(dir.file("p.jpg"), test::photoJpeg(20, 10));
    RunningTool run({"-p", "50", "-d", dest.path(), "--files-from", fifo}, false);
    ASSERT_TRUE(waitForTheWait(run)) << run.errors();
    // Without waiting for a reader: the tool has the FIFO open, or the test fails here.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0) << systemErrorText(errno);
    const std::string list = dir.file("p.jpg") + "\n";
    EXPECT_EQ(::write(writer, list.data(), list.size()), static_cast<ssize_t>(list.size()));
    ::close(writer);
    EXPECT_EQ(run.waitAtMost(std::chrono::seconds(20)), 0) << run.errors();
    EXPECT_EQ(dest.entries(), std::vector<std::string>{"p.jpg"});
}

// Lists no real run comes near fail at once, naming the list and what is wrong with it, before
// any photo is looked at: an endless one (/dev/zero, with or without -0), a name longer than
// any path the system opens, too many names.
TEST(Lists, ListsPastTheBoundsFailAtOnce)
{
    test::TempDir dir, dest;
    const std::string longest = "/" + std::string(PATH_MAX - 2, 'a'); // PATH_MAX - 1 bytes
    const auto writeList = [&](const std::string &name, const std::string &text) {
        test::writeFile(dir.file(name), Bytes(text.begin(), text.end()));
        return dir.file(name);
    };
    std::string many;
    for (int i = 0; i < 1'000'001; ++i)
        many += "a\n";
    const struct
    {
        std::string list;
        bool nulSeparated;
        std::string says;
    } cases[] = {
        {"/dev/zero", true, "the list is longer than 64 MiB; give its photos over several runs"},
        {"/dev/zero", false,
         "name 1 of the list is longer than 4095 bytes, the longest path the system opens"},
        {writeList("long", "a.jpg\n\n" + longest + "a\nb.jpg\n"), false,
         "name 2 of the list is longer than 4095 bytes, the longest path the system opens"},
        {writeList("many", many), false,
         "the list names more than 1000000 files; give them over several runs"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.list + (c.nulSeparated ? " -0" : ""));
        std::vector<std::string> args = {"-p", "50", "-d", dest.path(), "--files-from", c.list};
        if (c.nulSeparated)
            args.push_back("-0");
        RunningTool run(args, false);
        EXPECT_EQ(run.waitAtMost(std::chrono::seconds(20)), 1);
        EXPECT_EQ(run.errors(), "quorvant-resize: " + c.list + ": " + c.says + "\n");
        EXPECT_LT(run.peakKiB(), 512 * 1024);
    }
    // The longest name a path can have is a name: it fails as a photo, not as the list.
    RunningTool run(
        {"-p", "50", "-d", dest.path(), "--files-from", writeList("longest", longest + "\n")},
        false);
    EXPECT_EQ(run.waitAtMost(std::chrono::seconds(20)), 1);
    EXPECT_NE(run.errors().find("File name too long"), std::string::npos) << run.errors();
    EXPECT_TRUE(dest.entries().empty());
}

// Two header-only files that claim 65500 x 11000 gray pixels, progressive: 1.4 GB of
// coefficients each. Side by side they fail at once, without taking that memory.
TEST(HostileFiles, TwoHugeClaimsSideBySideStayWithinTheBudget)
{
    test::TempDir src, dest;
    for (const char *name : {"a.jpg", "b.jpg"})
        test::writeFile(src.file(name), test::emptyScans(65500, 11000, 1));
    RunningTool run({"--percent", "1", "--jobs", "2", "--dest", dest.path(), src.file("a.jpg"),
                     src.file("b.jpg")},
                    false);
    EXPECT_EQ(run.wait(), 1);
    EXPECT_EQ(run.errors(),
              "quorvant-resize: " + src.file("a.jpg") + ": Out of system resources\n");
    EXPECT_LT(run.peakKiB(), 1024 * 1024) << "within the 1 GiB budget";
    EXPECT_TRUE(dest.entries().empty());
}

TEST(DamagedPhotos, WarnedAndWrittenOrRefusedWhenStrict)
{
    test::TempDir src;
    Bytes cut = test::encodeJpeg(test::patternRaster(64, 64, 3));
    cut.resize(cut.size() * 2 / 3);
    test::writeFile(src.file("cut.jpg"), cut);
    for (const char *name : {"sound.jpg", "sound2.jpg"})
        test::writeFile(src.file(name), test::encodeJpeg(test::patternRaster(64, 64, 3)));
    const std::string warning = src.file("cut.jpg") + ": Premature end of JPEG file\n";

    test::TempDir dest;
    auto r = test::runCommand({tool(), "--percent", "50", "--dest", dest.path(),
                               src.file("cut.jpg"), src.file("sound.jpg")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "quorvant-resize: warning: " + warning);
    EXPECT_EQ(r.out, "Image(s) Resized!\n");
    EXPECT_EQ(dest.entries(), (std::vector<std::string>{"cut.jpg", "sound.jpg"}));

    test::TempDir strictDest;
    r = test::runCommand({tool(), "--percent", "50", "--strict", "--jobs", "2", "--dest",
                          strictDest.path(), src.file("sound.jpg"), src.file("cut.jpg"),
                          src.file("sound2.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvant-resize: " + warning);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(strictDest.entries(), std::vector<std::string>{"sound.jpg"});
}

TEST(TerminalText, ControlCharactersAndBrokenUtf8AreEscaped)
{
    struct Case
    {
        std::string text, printed;
    };
    const Case cases[] = {
        {"Ferien am Meer – Müritz 2024.jpg", "Ferien am Meer – Müritz 2024.jpg"},
        {"C:\\photos\\a.jpg", "C:\\photos\\a.jpg"}, // nothing to escape: left alone
        {"a\nb.jpg", "a\\nb.jpg"},
        {"\x1b]0;owned\a\x1b[2J.jpg", "\\x1b]0;owned\\x07\\x1b[2J.jpg"},
        {"tab\tand\\back.jpg", "tab\\tand\\\\back.jpg"},
        {"del\x7f.jpg", "del\\x7f.jpg"},
        {"csi\xc2\x9b"
         "31m.jpg",
         "csi\\xc2\\x9b31m.jpg"}, // C1 control in UTF-8
        {"latin1 \xe9t\xe9.jpg", "latin1 \\xe9t\\xe9.jpg"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(cli::escapedForTerminal(c.text), c.printed);
    }
}

// Names as `ls --quoting-style=shell-escape` prints them in a UTF-8 locale: each reads one way
// only, and a shell reads it back as the name.
TEST(TerminalText, NamesAreQuotedAsLsQuotesThem)
{
    struct Case
    {
        std::string name, printed;
    };
    const Case cases[] = {
        {"IMG_0001.jpg", "IMG_0001.jpg"},
        {"/photos/Müritz 2024.jpg", "'/photos/Müritz 2024.jpg'"},
        {"Müritz,+@%:~#.jpg", "Müritz,+@%:~#.jpg"},
        {"~home", "'~home'"},
        {"it's.jpg", "\"it's.jpg\""},
        {"it's $5.jpg", "'it'\\''s $5.jpg'"},
        {"a\\nb.jpg", "'a\\nb.jpg'"},
        {"a\nb.jpg", "'a'$'\\n''b.jpg'"},
        {"\x1b[2J", "$'\\033''[2J'"},
        {"tab\t'q", "'tab'$'\\t'\\''q'"},
        {"latin1 \xe9.jpg", "'latin1 '$'\\351''.jpg'"},
        {"csi\xc2\x9b", "'csi'$'\\302\\233'"},
        {"", "''"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(cli::quotedName(c.name), c.printed);
    }
    if (!test::haveProgram("bash"))
        return;
    for (const Case &c : cases) {
        if (c.name.find('\n') != std::string::npos || c.name.empty())
            continue; // the shell's printf below ends lines at them
        const auto back = test::runCommand({"bash", "-c", "printf %s " + c.printed});
        EXPECT_EQ(back.out, c.name) << c.printed;
    }
}

TEST(TerminalText, NamesReachTheTerminalEscaped)
{
    test::TempDir src, dest;
    const std::string name = src.file("evil\x1b[31m\nname.jpg");
    // The name as ls quotes it; inside the engine's message, escaped.
    const std::string quoted = "'" + src.path() + "/evil'$'\\033''[31m'$'\\n''name.jpg'";
    const std::string shown = src.path() + "/evil\\x1b[31m\\nname.jpg";
    const auto missing =
        test::runCommand({tool(), "--percent", "50", "--dest", dest.path(), name});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, "quorvant-resize: " + quoted + ": Cannot open file \"" + shown +
                               "\". No such file or directory\n");

    const auto usage = test::runCommand({tool(), "--percent", "50", "--dest", name, name});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(usage.err.rfind("quorvant-resize: " + quoted + ": not an existing folder\n", 0), 0u)
        << usage.err;
}

TEST(StandardOutput, AFailedWriteIsAFailure)
{
    test::TempDir src;
    test::writeFile(src.file("p.jpg"), test::encodeJpeg(test::patternRaster(20, 20, 3)));
    // The shell points standard output at a full disk, then runs the tool.
    auto toFullDisk = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full", tool()});
        return test::runCommand(args);
    };
    // The closing line, or the list of outputs in its place.
    for (const char *listing : {"--no-clobber", "--print-outputs", "-v0"}) {
        SCOPED_TRACE(listing);
        test::TempDir into;
        const auto run =
            toFullDisk({"--percent", "50", listing, "--dest", into.path(), src.file("p.jpg")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "quorvant-resize: write error: No space left on device\n");
        EXPECT_EQ(into.entries(), std::vector<std::string>{"p.jpg"}) << "the photo is done";
    }

    for (const char *option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const auto r = toFullDisk({option});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "quorvant-resize: write error: No space left on device\n");
    }
}

TEST(CommandLine, PrivatePhotoGivesAPrivateOutput)
{
    test::TempDir src, dest;
    test::writeFile(src.file("private.jpg"), test::encodeJpeg(test::patternRaster(20, 20, 3)));
    ASSERT_EQ(::chmod(src.file("private.jpg").c_str(), 0600), 0);
    const auto r =
        test::runCommand({"sh", "-c", "umask 022 && exec \"$0\" \"$@\"", tool(), "--percent", "50",
                          "--dest", dest.path(), src.file("private.jpg")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    struct stat st;
    ASSERT_EQ(::stat(dest.file("private.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CommandLine, RunThatWouldReplaceItsOwnPhotoWritesNothing)
{
    test::TempDir dir;
    const Bytes a = test::encodeJpeg(test::patternRaster(20, 20, 3, 1));
    const Bytes copy = test::encodeJpeg(test::patternRaster(30, 20, 3, 2));
    test::writeFile(dir.file("a.jpg"), a);
    test::writeFile(dir.file("Copy a.jpg"), copy);
    const auto r = test::runCommand({tool(), "--percent", "50", "--dest", dir.path(),
                                     dir.file("a.jpg"), dir.file("Copy a.jpg")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quorvant-resize: " + dir.file("a.jpg") + ": \"" + dir.file("a.jpg") +
                         "\" would be saved as \"" + dir.path() + "/Copy a.jpg\", replacing the " +
                         "photo \"" + dir.file("Copy a.jpg") + "\" of the same run\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"Copy a.jpg", "a.jpg"}));
    EXPECT_EQ(test::readFile(dir.file("Copy a.jpg")), copy);
}

TEST(CommandLine, HelpTellsOfStrictAndTheSignals)
{
    const auto help = test::runCommand({tool(), "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--strict"), std::string::npos);
    EXPECT_NE(help.out.find("128+N"), std::string::npos);
}

} // namespace
} // namespace quorvant

namespace quorvant {
namespace {

// Each photo in flight or waiting for its turn holds files open: a run on several threads keeps
// within the process's limit on open files and ends as the one-by-one run does.
TEST(CommandLine, SeveralJobsKeepWithinTheOpenFileLimit)
{
    test::TempDir src;
    const Bytes photo = test::encodeJpeg(test::patternRaster(16, 12, 3));
    std::vector<std::string> args = {
        "ulimit -n 64 && exec \"$0\" \"$@\"", tool(), "--width", "8", "--height", "6", "--quiet"};
    // A large first photo: the others run ahead while it is decoded.
    args.push_back(src.file("p0999.jpg"));
    test::writeFile(args.back(), test::encodeJpeg(test::patternRaster(3000, 2000, 3)));
    for (int i = 0; i < 150; ++i) {
        const std::string name = src.file("p" + std::to_string(1000 + i) + ".jpg");
        test::writeFile(name, photo);
        args.push_back(name);
    }
    for (const char *jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        test::TempDir dest;
        std::vector<std::string> command = {"sh", "-c"};
        command.insert(command.end(), args.begin(), args.end());
        command.insert(command.end(), {"--jobs", jobs, "--dest", dest.path()});
        const auto r = test::runCommand(command);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(dest.entries().size(), 151u);
    }
}

} // namespace
} // namespace quorvant
