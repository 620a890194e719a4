// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_file.h"

#include "base/error.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

constexpr std::string_view kTemporaryPrefix = ".quorvant-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// A name no other call of this or another process is using right now.
std::string temporaryName(const std::string &folder)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%u-%08x", counter.fetch_add(1),
                  static_cast<unsigned>(random()));
    return (folder == "/" ? std::string() : folder) + "/" + std::string(kTemporaryPrefix) +
           std::to_string(::getpid()) + "-" + temporaryHostTag() + tail +
           std::string(kTemporarySuffix);
}

// The process id in a temporary's name, when the name is one of ours from this machine.
std::optional<pid_t> ownerOfTemporary(std::string_view name)
{
    if (!name.starts_with(kTemporaryPrefix) || !name.ends_with(kTemporarySuffix))
        return std::nullopt;
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    // <pid>-<host>-<n>-<random>
    const auto firstDash = name.find('-');
    const auto lastDash = name.rfind('-');
    if (firstDash == std::string_view::npos || lastDash == firstDash)
        return std::nullopt;
    const auto counterDash = name.rfind('-', lastDash - 1);
    if (counterDash == firstDash ||
        name.substr(firstDash + 1, counterDash - firstDash - 1) != temporaryHostTag())
        return std::nullopt;
    pid_t pid = 0;
    const std::string_view digits = name.substr(0, firstDash);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0)
        return std::nullopt;
    return pid;
}

// The hidden temporaries of this process that are not yet renamed into place, so that an exit
// that cannot wait for the run can remove them. Each is made and removed under the lock, and
// the exit holds it to the end: none is made after the exit has looked.
struct NamedTemporaries
{
    std::mutex mutex;
    std::set<std::string> paths;
};

NamedTemporaries &namedTemporaries()
{
    static NamedTemporaries *const registry = new NamedTemporaries; // outlives every thread
    return *registry;
}

// Creates the hidden temporary `path` (O_EXCL) as open() does.
int createTemporary(const std::string &path, mode_t permissions)
{
    NamedTemporaries &named = namedTemporaries();
    const std::lock_guard lock(named.mutex);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd >= 0)
        named.paths.insert(path);
    return fd;
}

// Links the open file `self` as the hidden temporary `path`, as linkat() does.
int linkTemporary(const std::string &self, const std::string &path)
{
    NamedTemporaries &named = namedTemporaries();
    const std::lock_guard lock(named.mutex);
    const int result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (result == 0)
        named.paths.insert(path);
    return result;
}

// Runs `step` (which removes the hidden temporary `path` or renames it away) and forgets the
// temporary; returns what the step returned.
template <typename Step> int leaveTemporary(const std::string &path, Step step)
{
    NamedTemporaries &named = namedTemporaries();
    const std::lock_guard lock(named.mutex);
    const int result = step();
    if (result == 0 || errno == ENOENT)
        named.paths.erase(path);
    return result;
}

bool processIsGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A file we must not replace: a folder, or a file that is read-only to us. A file without any
// write permission counts as read-only even for root, as a read-only file does on other systems.
int replaceError(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return 0;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        return EACCES;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
        return EACCES;
    return 0;
}

} // namespace

// This machine's name as it goes into temporaries' names: letters, digits and dots only, so
// that the "-" between the parts stays unambiguous.
const std::string &temporaryHostTag()
{
    static const std::string tag = [] {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
            return std::string("localhost");
        std::string cleaned;
        for (const char *p = name; *p && cleaned.size() < 64; ++p)
            cleaned += std::isalnum(static_cast<unsigned char>(*p)) || *p == '.' ? *p : '_';
        return cleaned;
    }();
    return tag;
}

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

OutputFile::OutputFile(std::string path, mode_t permissions)
    : path_(std::move(path)), folder_(folderOf(path_))
{
    if (const int err = replaceError(path_))
        failCreate(err);
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, permissions);
    if (fd_ >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        failCreate(errno);
    // No unnamed files on this file system: a hidden temporary beside the output.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = temporaryName(folder_);
        fd_ = createTemporary(tempPath_, permissions);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int err = errno;
        tempPath_.clear();
        failCreate(err);
    }
}

OutputFile::OutputFile(OutputFile &&other) noexcept
    : path_(std::move(other.path_)), folder_(std::move(other.folder_)),
      tempPath_(std::move(other.tempPath_)), fd_(other.fd_)
{
    other.fd_ = -1;
    other.tempPath_.clear();
}

OutputFile &OutputFile::operator=(OutputFile &&other) noexcept
{
    if (this != &other) {
        discard();
        path_ = std::move(other.path_);
        folder_ = std::move(other.folder_);
        tempPath_ = std::move(other.tempPath_);
        fd_ = other.fd_;
        other.fd_ = -1;
        other.tempPath_.clear();
    }
    return *this;
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard() noexcept
{
    if (!tempPath_.empty())
        leaveTemporary(tempPath_, [this] { return ::unlink(tempPath_.c_str()); });
    tempPath_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void OutputFile::failCreate(int err) const
{
    throw Error("Cannot create file \"" + path_ + "\". " + systemErrorText(err));
}

void OutputFile::sync()
{
    // Without this a crash just after the rename could leave an empty file in place of the
    // one we replaced.
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        throw Error(systemErrorText(errno));
}

void OutputFile::nameTemporary()
{
    if (!tempPath_.empty())
        return;
    // Give the unnamed file a temporary name first: only a named file can be renamed over an
    // existing one.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath_ = temporaryName(folder_);
        if (linkTemporary(self, tempPath_) == 0)
            return;
        const int err = errno;
        tempPath_.clear();
        if (err != EEXIST)
            failCreate(err);
    }
    failCreate(EEXIST);
}

void OutputFile::closePublished()
{
    tempPath_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw Error(systemErrorText(errno));
}

void OutputFile::publish()
{
    nameTemporary();
    if (const int err = replaceError(path_))
        failCreate(err);
    if (leaveTemporary(tempPath_, [this] { return ::rename(tempPath_.c_str(), path_.c_str()); }) !=
        0)
        failCreate(errno);
    closePublished();
}

bool OutputFile::publishNew()
{
    if (linkNew(path_))
        return true;
    discard();
    return false;
}

bool OutputFile::publishNewAs(const std::string &path)
{
    if (!linkNew(path))
        return false;
    path_ = path;
    return true;
}

// Names the file `path` unless something is there (false, the file kept as it is).
bool OutputFile::linkNew(const std::string &path)
{
    int result;
    if (tempPath_.empty()) {
        // An unnamed file gets its one name at once; linking never replaces.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        result = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        result = leaveTemporary(tempPath_, [&] {
            int renamed =
                ::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
            if (renamed != 0 && errno == EINVAL) {
                // No such rename on this file system: a second link is just as exclusive.
                renamed = ::link(tempPath_.c_str(), path.c_str());
                if (renamed == 0)
                    ::unlink(tempPath_.c_str());
            }
            return renamed;
        });
    }
    if (result != 0) {
        const int err = errno;
        if (err != EEXIST)
            throw Error("Cannot create file \"" + path + "\". " + systemErrorText(err));
        return false;
    }
    closePublished();
    return true;
}

void exitLeavingNoTemporary(int status)
{
    NamedTemporaries &named = namedTemporaries();
    named.mutex.lock(); // held to the end: no temporary is made or renamed meanwhile
    for (const std::string &path : named.paths)
        ::unlink(path.c_str());
    std::_Exit(status);
}

void copyFileTimes(int sourceFd, int outputFd)
{
    struct stat st;
    if (::fstat(sourceFd, &st) != 0)
        throw Error(systemErrorText(errno));
    // The times go on the complete file before it takes its name: an output is never seen
    // under its name with the time of the resize.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (::futimens(outputFd, times) != 0)
        throw Error(systemErrorText(errno));
}

std::optional<FileIdentity> identityOf(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino};
}

int sweepStaleTemporaries(const std::string &folder, const std::vector<std::string> &spare)
{
    const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    // Looked up only once a leftover is found: a run over a tree sweeps every folder of it,
    // and nearly all hold none.
    std::optional<std::set<FileIdentity>> spared;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir.get())) {
        const auto owner = ownerOfTemporary(entry->d_name);
        if (!owner || !processIsGone(*owner))
            continue;
        if (!spared) {
            spared.emplace();
            for (const std::string &path : spare) {
                if (const auto id = identityOf(path))
                    spared->insert(*id);
            }
        }
        struct stat st;
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && !spared->contains({st.st_dev, st.st_ino}) &&
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0) == 0)
            ++removed;
    }
    return removed;
}

} // namespace quorvant
