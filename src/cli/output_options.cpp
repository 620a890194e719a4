// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_options.h"

#include "options.h"

#include "resize/output_names.h"

#include <array>
#include <charconv>
#include <utility>

namespace quorvant::cli {

// "skip" is stored as Keep, the same value finished chooses for --no-clobber, so the two agree.
ExistingOutputs checkedExistingOutputs(const std::string &option, const std::string &text)
{
    if (text == "replace")
        return ExistingOutputs::Replace;
    if (text == "skip")
        return ExistingOutputs::Keep;
    if (text == "number")
        return ExistingOutputs::Number;
    throw UsageError{option + " takes replace, skip or number, not '" + text + "'"};
}

// std::from_chars takes no sign or leading space, and the unit must match a row exactly, case
// included: "2M" gives 2,000,000 and "2MiB" gives 2,097,152, while "2m", "0K" and "1.5M" are
// refused.
std::uint64_t checkedByteSize(const std::string &option, const std::string &text)
{
    constexpr std::uint64_t kKilo = 1000, kKibi = 1024;
    static constexpr std::array<std::pair<std::string_view, std::uint64_t>, 10> kUnits{{
        {"", 1},
        {"K", kKilo},
        {"KB", kKilo},
        {"KiB", kKibi},
        {"M", kKilo * kKilo},
        {"MB", kKilo * kKilo},
        {"MiB", kKibi * kKibi},
        {"G", kKilo * kKilo * kKilo},
        {"GB", kKilo * kKilo * kKilo},
        {"GiB", kKibi * kKibi * kKibi},
    }};
    std::uint64_t number = 0;
    const char *end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    const std::string_view unit(rest, static_cast<std::size_t>(end - rest));
    if (error == std::errc() && rest != text.data() && number > 0) {
        for (const auto &[name, factor] : kUnits) {
            // The division test refuses a number whose product with its unit would overflow 64
            // bits; it is then reported as a bad size.
            if (unit == name && number <= UINT64_MAX / factor)
                return number * factor;
        }
    }
    throw UsageError{option + " takes a size in bytes, as 500K or 2M (at least 1), not '" + text +
                     "'"};
}

// namePatternProblem returns an empty string for a usable pattern, which is then kept exactly as
// given.
std::string checkedNamePattern(const std::string &option, const std::string &text)
{
    if (const std::string problem = namePatternProblem(text); !problem.empty())
        throw UsageError{option + ": " + problem};
    return text;
}

} // namespace quorvant::cli
