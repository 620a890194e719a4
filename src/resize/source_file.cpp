#include "source_file.h"

#include "error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

struct FdCloser
{
    int fd;
    ~FdCloser() { ::close(fd); }
};

[[noreturn]] void failOpen(const std::string &path, int err)
{
    throw Error(cannotOpenMessage(path, std::strerror(err)));
}

} // namespace

std::string cannotOpenMessage(const std::string &path, const std::string &reason)
{
    return "Cannot open file \"" + path + "\". " + reason;
}

FileBytes ReadWholeFile(const std::string &path)
{
    // Non-blocking so that a FIFO given as a source cannot hang us on open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        failOpen(path, errno);
    FdCloser closer{fd};

    struct stat st;
    if (::fstat(fd, &st) != 0)
        failOpen(path, errno);
    if (S_ISDIR(st.st_mode))
        failOpen(path, EISDIR);
    if (!S_ISREG(st.st_mode))
        throw Error(cannotOpenMessage(path, "Not a regular file"));

    FileBytes result;
    std::size_t capacity = static_cast<std::size_t>(st.st_size);
    result.data_.reset(new std::uint8_t[capacity > 0 ? capacity : 1]);
    std::size_t size = 0;
    std::uint8_t probe[4096];
    for (;;) {
        // Read into the buffer while it has room, then check for a file that grew meanwhile.
        const bool full = size == capacity;
        std::uint8_t *into = full ? probe : result.data_.get() + size;
        const ssize_t n = ::read(fd, into, full ? sizeof probe : capacity - size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failOpen(path, errno);
        if (n == 0)
            break;
        if (full) {
            const std::size_t larger = capacity * 2 + sizeof probe;
            std::unique_ptr<std::uint8_t[]> bigger(new std::uint8_t[larger]);
            std::memcpy(bigger.get(), result.data_.get(), size);
            std::memcpy(bigger.get() + size, probe, static_cast<std::size_t>(n));
            result.data_ = std::move(bigger);
            capacity = larger;
        }
        size += static_cast<std::size_t>(n);
    }
    result.size_ = size;
    return result;
}

} // namespace quorvant
