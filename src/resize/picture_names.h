// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace quorvant {

// The name an output takes from its source's file name: the same, or, for a picture of another
// format than JPEG (by its extension, picture_formats.h), with that extension replaced by
// JPEG's own, ".jpg": the output is a JPEG, and a viewer that trusts the name must not take it
// for anything else.
std::string outputFileName(const std::string &sourceName);

} // namespace quorvant
