// SPDX-License-Identifier: GPL-3.0-or-later
// A stop while libheif decodes: quorvant-resize ends with 128 + the signal and leaves nothing in
// the destination, whether libheif is between two tiles of a grid or in the one call that
// decodes a coded picture (which used to abort the process on libheif's assertion).

#include "hostile_heif.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quorvant {
namespace {

using namespace std::chrono_literals;

// The bytes the process has read so far, as the kernel counts them.
long long bytesRead(pid_t pid)
{
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "rchar:")
            return value;
    }
    return -1;
}

class HeifStopTest : public ::testing::TestWithParam<std::tuple<int, bool>> // signal, grid
{
};

TEST_P(HeifStopTest, EndsWithTheSignalLeavingNothing)
{
    const auto [signal, grid] = GetParam();
    const test::Bytes &file = grid ? test::slowHeifGrid() : test::slowHeifCoded();
    test::TempDir src, dest;
    const std::string source = src.file("photo.heic");
    test::writeFile(source, file);

    const std::string tool = test::binDir() + "/quorvant-resize";
    const std::vector<std::string> args = {tool,     "--fit",     "100x100",
                                           "--dest", dest.path(), source};
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, stops;
    sigemptyset(&none);
    sigemptyset(&stops);
    sigaddset(&stops, signal);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &stops);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, tool.c_str(), nullptr, &attributes, argv.data(), environ), 0);
    posix_spawnattr_destroy(&attributes);
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(ended, 0);

    // Half the file read: libheif is at the tiles, or done reading the coded picture.
    const auto giveUp = std::chrono::steady_clock::now() + 20s;
    pollfd fds = {ended, POLLIN, 0};
    while (bytesRead(pid) < static_cast<long long>(file.size() / 2) && ::poll(&fds, 1, 1) == 0 &&
           std::chrono::steady_clock::now() < giveUp) {
    }
    ::kill(pid, signal);
    const bool endedInTime = ::poll(&fds, 1, 20'000) == 1;
    if (!endedInTime)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(ended);
    ASSERT_TRUE(endedInTime) << "still running 20 s after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_EQ(dest.entries(), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, HeifStopTest,
                         ::testing::Combine(::testing::Values(SIGINT, SIGTERM), ::testing::Bool()),
                         [](const auto &info) {
                             return std::string(sigabbrev_np(std::get<0>(info.param))) +
                                    (std::get<1>(info.param) ? "_grid" : "_coded");
                         });

} // namespace
} // namespace quorvant
