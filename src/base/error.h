// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace quorvant {

// The one exception type of the program: it carries the text the user sees.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string &message, std::string detail = {})
        : std::runtime_error(message), detail_(std::move(detail))
    {
    }

    // The codec's own words for an error whose message is only its number ("Not a JPEG file:
    // starts with 0x6e 0x6f" for "JPEG error #53"); empty for any other. The window shows the
    // message alone, as it always has; a person at a terminal gets both.
    const std::string &detail() const noexcept { return detail_; }

private:
    std::string detail_;
};

// Work ended early because its stop token asked: no failure of the photo itself.
class StopRequested : public Error
{
public:
    StopRequested() : Error("Resize stopped") {}
};

// The message for anything that needs more memory than may be had.
inline constexpr const char *kOutOfResourcesMessage = "Out of system resources";

// The system's text for an errno value ("No such file or directory"), the same words strerror
// gives but safe to call from several threads at once: batch jobs report failures in parallel.
std::string systemErrorText(int error);

} // namespace quorvant
