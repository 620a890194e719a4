// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picture decoded on the test's own thread, as the window's pool decodes it on its workers.

#include "pictures/box_decode.h"
#include "pictures/picture.h"

#include <optional>
#include <string>

namespace quorvant::test {

// Decodes what the pool would decode for a box of this size, when the box still needs it, and
// gives the box's pixels; `error` (when given) gets the error of a decode that failed.
inline const BoxPixels &pixelsDecodedHere(Picture &picture, int boxWidth, int boxHeight,
                                          std::optional<std::string> *error = nullptr)
{
    if (picture.needsDecode(boxWidth, boxHeight)) {
        if (std::optional<BoxDecode> decode =
                decodeForBox(picture.request(boxWidth, boxHeight, false))) {
            if (error)
                *error = decode->error;
            picture.accept(std::move(*decode));
        }
    }
    return picture.currentPixels(boxWidth, boxHeight);
}

} // namespace quorvant::test
