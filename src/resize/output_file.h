// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace quorvant {

// A new file that takes the place of `path` only once it is complete. Until publish() nothing
// appears under `path`, a file already there stays untouched, and a file that is dropped leaves
// nothing behind (an unnamed temporary where the system offers one, else a hidden temporary
// in the same folder that the destructor removes). A hidden temporary is named
// ".quorvant-<pid>-<host>-<n>-<random>.tmp", so that a later run can tell one left by a process
// that is gone (killed, or the machine lost power) and sweep it away.
class OutputFile
{
public:
    // Throws Error("Cannot create file \"<path>\". <reason>") when the folder takes no new file,
    // or `path` names a folder or a file we may not replace. The file gets `permissions`,
    // limited by the umask.
    explicit OutputFile(std::string path, mode_t permissions = 0666);
    ~OutputFile();
    OutputFile(OutputFile &&other) noexcept;
    OutputFile &operator=(OutputFile &&other) noexcept;
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    int fd() const { return fd_; }
    const std::string &path() const { return path_; }

    // Flushes the content to the disk; a failure throws Error with the system's reason.
    void sync();
    // Puts the file under its path, replacing what was there.
    void publish();
    // Puts the file under its path only while nothing is there, in one step, so that a file that
    // appears meanwhile is never replaced. Returns false, and drops the file, when something
    // is there.
    bool publishNew();
    // As publishNew, under `path` in the same folder; when something is there the file is kept,
    // so that it can be put under another name.
    bool publishNewAs(const std::string &path);

private:
    [[noreturn]] void failCreate(int err) const;
    void nameTemporary();
    void closePublished();
    void discard() noexcept;
    bool linkNew(const std::string &path);
    std::string path_;
    std::string folder_;
    std::string tempPath_; // empty while the file has no name
    int fd_ = -1;
};

// Ends the process at once with `status`, from any thread, leaving no temporary behind: the
// hidden temporaries of outputs not yet in place are removed first and none is made after,
// unnamed ones go with the process, and a complete output is in place already or not at all.
// For a stop that cannot wait for a library call that nothing interrupts.
[[noreturn]] void exitLeavingNoTemporary(int status);

// Gives the file open at `outputFd` the modification and access times of the one at `sourceFd`.
// Throws Error with the system's reason.
void copyFileTimes(int sourceFd, int outputFd);

// What makes two paths one file: its device and inode, followed through links; none when
// the path names nothing.
using FileIdentity = std::pair<dev_t, ino_t>;
std::optional<FileIdentity> identityOf(const std::string &path);

// This machine's name as it goes into temporaries' names: letters, digits and dots only, so
// that the "-" between the parts stays unambiguous ("localhost" when it has none).
const std::string &temporaryHostTag();

// The folder part of a path: what comes before its last "/" ("/" for a file in the root, "."
// for a bare name).
std::string folderOf(const std::string &path);

// Removes from `folder` the hidden temporaries that runs of this machine left behind when their
// process is gone; those of live processes and of other machines stay, and so do the files of
// `spare` (a run's own sources, however they are named). Errors are ignored: a leftover that
// cannot be removed harms nothing. Returns how many were removed.
int sweepStaleTemporaries(const std::string &folder, const std::vector<std::string> &spare = {});

} // namespace quorvant
