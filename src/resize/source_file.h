// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <sys/types.h>

namespace quorvant {

// A source photo opened for reading. The decoder reads it as a stream, a chunk at a time, so
// what a file claims to hold never decides how much of it sits in memory.
class SourceFile
{
public:
    // Opens a regular file. Anything else (missing, no access, a folder, a FIFO) throws
    // Error("Cannot open file \"<path>\". <reason>"). What the file holds is for the reader
    // of its format to judge.
    explicit SourceFile(std::string path);
    ~SourceFile();
    SourceFile(SourceFile &&other) noexcept;
    SourceFile &operator=(SourceFile &&other) = delete;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const std::string &path() const { return path_; }
    int fd() const { return fd_; }
    // The file held no byte when it was opened.
    bool empty() const { return empty_; }
    // Its permission bits (read, write, execute for owner, group and others).
    mode_t permissions() const { return permissions_; }

private:
    std::string path_;
    int fd_ = -1;
    bool empty_ = true;
    mode_t permissions_ = 0;
};

// The Error message for a file that cannot be opened or read.
std::string cannotOpenMessage(const std::string &path, const std::string &reason);

} // namespace quorvant
