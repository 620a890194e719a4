// SPDX-License-Identifier: GPL-3.0-or-later
#include "inputs.h"

#include "base/error.h"
#include "resize/picture_walk.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant::cli {

namespace {

// Splits a list into names as its bytes come, within the bounds (inputs.h).
class ListNames
{
public:
    ListNames(const std::string &list, bool nulSeparated)
        : list_(list), end_(nulSeparated ? '\0' : '\n')
    {
    }

    void add(std::string_view bytes)
    {
        read_ += bytes.size();
        if (read_ > kLongestList)
            throw InputError{list_, "the list is longer than " +
                                        std::to_string(kLongestList >> 20) +
                                        " MiB; give its photos over several runs"};
        while (!bytes.empty()) {
            // Runs of separators (empty names) go by at once: /dev/zero is all of them.
            if (name_.empty()) {
                const std::size_t start = bytes.find_first_not_of(end_);
                if (start == std::string_view::npos)
                    return;
                bytes.remove_prefix(start);
            }
            const std::size_t end = bytes.find(end_);
            const std::string_view part = bytes.substr(0, end);
            if (name_.size() + part.size() > kLongestListedName)
                throw InputError{list_, "name " + std::to_string(names_.size() + 1) +
                                            " of the list is longer than " +
                                            std::to_string(kLongestListedName) +
                                            " bytes, the longest path the system opens"};
            name_.append(part);
            if (end == std::string_view::npos)
                return;
            endName();
            bytes.remove_prefix(end + 1);
        }
    }

    std::vector<std::string> finish()
    {
        endName();
        return std::move(names_);
    }

private:
    void endName()
    {
        if (name_.empty())
            return;
        if (names_.size() == kMostListedNames)
            throw InputError{list_, "the list names more than " +
                                        std::to_string(kMostListedNames) +
                                        " files; give them over several runs"};
        names_.push_back(std::move(name_));
        name_.clear();
    }

    const std::string &list_;
    const char end_;
    std::uint64_t read_ = 0;
    std::string name_;
    std::vector<std::string> names_;
};

// A file descriptor, closed with its owner; -1 for none.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// Ends a wait for a file to read when a stop is requested: a stop callback wakes the poll
// through an eventfd, so that a list that never comes (a FIFO nobody opens, a pipe nobody
// writes) holds up a stop no longer than one that does.
class StopWake
{
public:
    explicit StopWake(std::stop_token stop)
        : stop_(stop), wake_(::eventfd(0, EFD_CLOEXEC)),
          callback_(std::move(stop), Wake{wake_.get()})
    {
    }

    // Waits until `fd` has something to read, its end or an error (which the read then tells);
    // false when a stop came first.
    bool waitToRead(int fd) const
    {
        for (;;) {
            // Without an eventfd (no descriptor was left for it), whose entry poll then passes
            // over, the stop is looked at now and then.
            pollfd fds[2] = {{fd, POLLIN, 0}, {wake_.get(), POLLIN, 0}};
            const int ready = ::poll(fds, 2, wake_.get() >= 0 ? -1 : 100);
            if (stop_.stop_requested())
                return false;
            if ((ready < 0 && errno != EINTR) || (ready > 0 && fds[0].revents != 0))
                return true;
        }
    }

private:
    struct Wake
    {
        int fd;
        void operator()() const noexcept
        {
            const std::uint64_t one = 1;
            // A write fails only on a full counter, which wakes the poll as well.
            [[maybe_unused]] const auto written = fd >= 0 ? ::write(fd, &one, sizeof one) : 0;
        }
    };

    std::stop_token stop_;
    Descriptor wake_;
    // After wake_: gone, and done with any call under way, before wake_ is closed.
    std::stop_callback<Wake> callback_;
};

// The list's file: standard input for "-", else the named file, opened without waiting for a
// FIFO's writer. The wait is in the poll then, which a stop ends; such a FIFO reads as empty
// only once a writer has come and gone.
class ListFile
{
public:
    ListFile(const std::string &list, std::FILE *standardInput)
        : opened_(list == "-" ? -1 : ::open(list.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)),
          fd_(list == "-" ? ::fileno(standardInput) : opened_.get())
    {
        if (fd_ < 0)
            throw InputError{list, systemErrorText(errno)};
    }

    int fd() const { return fd_; }

private:
    Descriptor opened_;
    int fd_;
};

// The names of a list; none when a stop came before its end.
std::vector<std::string> readNames(const std::string &list, std::FILE *standardInput,
                                   bool nulSeparated, std::stop_token stop)
{
    const ListFile file(list, standardInput);
    const StopWake wake(stop);
    ListNames names(list, nulSeparated);
    std::vector<char> chunk(65536);
    while (wake.waitToRead(file.fd())) {
        const ssize_t n = ::read(file.fd(), chunk.data(), chunk.size());
        if (n == 0)
            return names.finish();
        if (n > 0)
            names.add({chunk.data(), static_cast<std::size_t>(n)});
        else if (errno != EINTR && errno != EAGAIN)
            throw InputError{list, systemErrorText(errno)};
    }
    return {};
}

bool isFolder(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class Collect : public PictureWalkObserver
{
public:
    Collect(Inputs &inputs, const LeftOut &leftOut) : inputs_(inputs), leftOut_(leftOut) {}

    void found(FoundPicture picture) override
    {
        inputs_.sources.push_back(std::move(picture.path));
        inputs_.subfolders.push_back(std::move(picture.subfolder));
    }

    void unreadable(const std::string &path, const std::string &reason) override
    {
        leftOut_(path, reason);
    }

private:
    Inputs &inputs_;
    const LeftOut &leftOut_;
};

} // namespace

std::vector<std::string> namesInList(std::string_view text, bool nulSeparated,
                                     const std::string &list)
{
    ListNames names(list, nulSeparated);
    names.add(text);
    return names.finish();
}

Inputs gatherInputs(const ToolInputs &options, std::FILE *standardInput, const LeftOut &leftOut,
                    std::stop_token stop)
{
    std::vector<std::string> paths = options.files;
    if (options.filesFrom) {
        for (std::string &name :
             readNames(*options.filesFrom, standardInput, options.nulSeparated, stop))
            paths.push_back(std::move(name));
        if (stop.stop_requested())
            return {};
    }
    Inputs inputs;
    bool anyFolder = false;
    Collect collect(inputs, leftOut);
    for (const std::string &path : paths) {
        if (!isFolder(path)) {
            inputs.sources.push_back(path);
            inputs.subfolders.emplace_back();
            continue;
        }
        if (!options.recursive)
            throw UsageError{path + ": is a folder; add -r to resize the pictures under it"};
        anyFolder = true;
        try {
            walkPictures(path, collect, stop);
        } catch (const Error &e) {
            throw InputError{path, e.what()};
        }
    }
    // Without a folder every output goes straight into the destination, as it always did.
    if (!anyFolder)
        inputs.subfolders.clear();
    return inputs;
}

} // namespace quorvant::cli
