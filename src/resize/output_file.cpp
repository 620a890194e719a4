#include "output_file.h"

#include "error.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

std::string folderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A name no other call of this or another process is using right now.
std::string temporaryName(const std::string &folder)
{
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, "/.quorvant-%d-%u-%08x.tmp", static_cast<int>(::getpid()),
                  counter.fetch_add(1), static_cast<unsigned>(random()));
    return (folder == "/" ? std::string() : folder) + name;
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

OutputFile::OutputFile(std::string path) : path_(std::move(path)), folder_(folderOf(path_))
{
    if (const int err = replaceError(path_))
        failCreate(err);
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd_ >= 0)
        return;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        failCreate(errno);
    // No unnamed files on this file system: a hidden temporary beside the output.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        tempPath_ = temporaryName(folder_);
        fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void OutputFile::failCreate(int err) const
{
    throw Error("Cannot create file \"" + path_ + "\". " + std::strerror(err));
}

void OutputFile::sync()
{
    // Without this a crash just after the rename could leave an empty file in place of the
    // one we replaced.
    if (::fdatasync(fd_) != 0 && errno != EINVAL)
        throw Error(std::strerror(errno));
}

void OutputFile::publish()
{
    if (tempPath_.empty()) {
        // Give the unnamed file a temporary name first: only a named file can be renamed over
        // an existing one.
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            tempPath_ = temporaryName(folder_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempPath_.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                break;
            const int err = errno;
            tempPath_.clear();
            if (err != EEXIST)
                failCreate(err);
        }
        if (tempPath_.empty())
            failCreate(EEXIST);
    }
    if (const int err = replaceError(path_))
        failCreate(err);
    if (::rename(tempPath_.c_str(), path_.c_str()) != 0)
        failCreate(errno);
    tempPath_.clear();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        throw Error(std::strerror(errno));
}

} // namespace quorvant
