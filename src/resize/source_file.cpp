#include "source_file.h"

#include "error.h"
#include "jpeg_codec.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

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
    if (err != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw Error(
            cannotOpenMessage(path_, err != 0 ? systemErrorText(err) : "Not a regular file"));
    }
    empty_ = st.st_size == 0;
    permissions_ = st.st_mode & 0777;
    refuseWithoutStartMarker();
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// The codec refuses such a file at its first two bytes too, with this same error. Refused here,
// at the open, no reader of the file gets further, whatever it does first (the metadata reader,
// a read ahead of the codec): a sparse file's gigabytes of hole are never gone through.
void SourceFile::refuseWithoutStartMarker()
{
    constexpr std::uint8_t kStartOfImage = 0xD8;
    std::uint8_t start[2] = {};
    ssize_t n;
    do {
        n = ::pread(fd_, start, sizeof start, 0);
    } while (n < 0 && errno == EINTR);
    // A shorter file, or one that cannot be read, fails in the codec as it always has.
    if (n != static_cast<ssize_t>(sizeof start) || (start[0] == 0xFF && start[1] == kStartOfImage))
        return;
    ::close(fd_);
    fd_ = -1;
    throwJpegError(JERR_NO_SOI, {start[0], start[1]});
}

SourceFile::SourceFile(SourceFile &&other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_), empty_(other.empty_),
      permissions_(other.permissions_)
{
    other.fd_ = -1;
}

SourceFile::~SourceFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace quorvant
