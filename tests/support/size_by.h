// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "base/error.h"
#include "base/target_size.h"

#include <string>

namespace quorvant::test {

// The size `rule` gives a photo shown at `photo`, as "WxH", or the rule's refusal in its words.
inline std::string sizeBy(const TargetRule &rule, PixelSize photo)
{
    try {
        const PixelSize size = rule.sizeFor(photo);
        return std::to_string(size.width) + "x" + std::to_string(size.height);
    } catch (const Error &e) {
        return e.what();
    }
}

} // namespace quorvant::test
