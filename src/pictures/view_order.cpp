// SPDX-License-Identifier: GPL-3.0-or-later
#include "view_order.h"

namespace quorvant {

ViewOrderKey viewOrderKey(int top, int bottom, int visibleTop, int visibleBottom, int direction,
                          long long position)
{
    ViewOrderKey key;
    key.position = position;
    // Half-open spans overlap only when each starts before the other ends, so a box with bottom
    // equal to visibleTop counts as out of view, as one just above.
    if (bottom > visibleTop && top < visibleBottom)
        return key; // in view
    const bool below = top >= visibleBottom;
    // Widened before subtracting so extreme int coordinates cannot overflow; for example, top 900
    // against visibleBottom 800 gives distance 100.
    key.distance = below ? static_cast<long long>(top) - visibleBottom
                         : static_cast<long long>(visibleTop) - bottom;
    // With direction 0 or more, boxes below are ahead; scrolling towards smaller values makes
    // boxes above ahead instead.
    const bool ahead = direction < 0 ? !below : below;
    key.band = ahead ? ViewOrderKey::Ahead : ViewOrderKey::Behind;
    return key;
}

} // namespace quorvant
