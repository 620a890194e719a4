#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace quorvant {

// The whole content of a file, read at once and closed again.
class FileBytes
{
public:
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    // Gives the memory back before the object goes.
    void release()
    {
        data_.reset();
        size_ = 0;
    }

private:
    friend FileBytes ReadWholeFile(const std::string &path);
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// Reads a regular file whole. Anything else (missing, no access, a folder, a FIFO) throws
// Error("Cannot open file \"<path>\". <reason>").
FileBytes ReadWholeFile(const std::string &path);

// The Error message for a file that cannot be opened.
std::string cannotOpenMessage(const std::string &path, const std::string &reason);

} // namespace quorvant
