// SPDX-License-Identifier: GPL-3.0-or-later
#include "error.h"

#include <cstring>

namespace quorvant {

namespace {

// strerror_r comes in two flavours: the GNU one returns the text (which may not be in the
// buffer), the POSIX one fills the buffer and returns 0. Overloads take whichever we got.
[[maybe_unused]] const char *textOf(const char *result, const char *)
{
    return result;
}

[[maybe_unused]] const char *textOf(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

} // namespace

std::string systemErrorText(int error)
{
    char buffer[256] = {};
    const char *text = textOf(::strerror_r(error, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0')
        return "Unknown error " + std::to_string(error);
    return text;
}

} // namespace quorvant
