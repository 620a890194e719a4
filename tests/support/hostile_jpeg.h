// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// JPEG files built byte by byte to attack the decoder: headers that claim more than the file
// holds, and scans without data.

#include <cstdint>
#include <vector>

namespace quorvant::test {

// A progressive gray picture of the given size whose file holds only its header and `scans`
// scans without any data (the first for the DC coefficients, the others for AC bands), then the
// end-of-image marker: ten bytes a scan, each scan one more pass over the whole picture.
std::vector<std::uint8_t> emptyScans(int width, int height, int scans);

} // namespace quorvant::test
