// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quorvant {

// Where the thumbnails of one multiple selection go, from the top left of the scroll box: rows
// of four 100-pixel frames 105 pixels apart. A new row begins at every list index that is a
// multiple of 4 and gets a thumbnail; the column counts the thumbnails placed since. So with
// every entry present thumbnail i stands in row i / 4 and column i % 4. An entry without a
// thumbnail (a file that is not there) leaves its row one short at its end; one at a multiple
// of 4 lets the row before run on to the right; and when the very first entry is missing, the
// thumbnails of indices 1 to 3 stand one row above the top, out of reach.
class ThumbnailGrid
{
public:
    static constexpr int kFrameSize = 100;
    static constexpr int kPitch = 105;
    static constexpr int kColumns = 4;

    struct Place
    {
        int left = 0;
        int top = 0;
        friend bool operator==(const Place &, const Place &) = default;
    };

    // The place of the thumbnail of list index `index`. Called for the entries that get one,
    // in increasing order.
    Place place(int index)
    {
        if (index % kColumns == 0) {
            ++row_;
            column_ = 0;
        }
        const Place at{column_ * kPitch, row_ * kPitch};
        ++column_;
        return at;
    }

private:
    int row_ = -1;
    int column_ = 0;
};

} // namespace quorvant
