#pragma once

#include <string>

namespace quorvant {

// A new file that takes the place of `path` only once it is complete. Until publish() nothing
// appears under `path`, a file already there stays untouched, and a file that is dropped leaves
// nothing behind (an unnamed temporary where the system offers one, else a hidden temporary
// in the same folder that the destructor removes).
class OutputFile
{
public:
    // Throws Error("Cannot create file \"<path>\". <reason>") when the folder takes no new file,
    // or `path` names a folder or a file we may not replace.
    explicit OutputFile(std::string path);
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

private:
    [[noreturn]] void failCreate(int err) const;
    void discard() noexcept;
    std::string path_;
    std::string folder_;
    std::string tempPath_; // empty while the file has no name
    int fd_ = -1;
};

} // namespace quorvant
