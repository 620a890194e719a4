// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_file.h"

#include "base/error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

std::string cannotOpenMessage(const std::string &path, const std::string &reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

SourceFile::SourceFile(std::string path) : path_(std::move(path))
{
    // Non-blocking so that a FIFO given as a source cannot hang us on open.
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0)
        throw Error(cannotOpenMessage(path_, systemErrorText(errno)));
    struct stat st;
    int err = 0;
    if (::fstat(fd_, &st) != 0)
        err = errno;
    else if (S_ISDIR(st.st_mode))
        err = EISDIR;
    // A folder reports EISDIR's text; a FIFO, device or socket reports "Not a regular file". The
    // descriptor is closed here because a constructor that throws never runs the destructor.
    if (err != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw Error(
            cannotOpenMessage(path_, err != 0 ? systemErrorText(err) : "Not a regular file"));
    }
    // Both values come from the one fstat at open, so later changes to the file are not seen; the
    // mask keeps the nine read, write and execute bits and drops setuid, setgid and sticky.
    empty_ = st.st_size == 0;
    permissions_ = st.st_mode & 0777;
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

SourceFile::SourceFile(SourceFile &&other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), empty_(other.empty_),
      permissions_(other.permissions_)
{
    // The source gives up its descriptor, so only this object closes it.
    other.fd_ = -1;
}

SourceFile::~SourceFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace quorvant
