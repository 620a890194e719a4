// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace quorvant {

// Where a scaler puts the picture it makes: rows of 3-byte RGB, top to bottom, then finish().
class PictureWriter
{
public:
    virtual ~PictureWriter() = default;
    virtual void writeRows(const std::uint8_t *const *rows, int rowCount) = 0;
    virtual void finish() = 0;
};

} // namespace quorvant
