#pragma once

#include <stdexcept>
#include <string>

namespace quorvant {

// The one exception type of the program: it carries the text the user sees.
class Error : public std::runtime_error
{
public:
    explicit Error(const std::string &message) : std::runtime_error(message) {}
};

} // namespace quorvant
