// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The values of the options that say how outputs are named and written, read as the user typed
// them. Each throws UsageError for a text the tool cannot run with.

#include "resize/resize_image.h"

#include <cstdint>
#include <string>

namespace quorvant::cli {

// "replace", "skip" or "number".
ExistingOutputs checkedExistingOutputs(const std::string &option, const std::string &text);

// Bytes: "500000", "500K" or "500KB" (thousands, as an upload form's "500 KB" means at most),
// "2M", "2MB", "1G"; "500KiB", "2MiB" in powers of 1024. At least 1 byte.
std::uint64_t checkedByteSize(const std::string &option, const std::string &text);

// A name pattern that can name outputs (namePatternProblem).
std::string checkedNamePattern(const std::string &option, const std::string &text);

} // namespace quorvant::cli
