// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "scaler.h"

namespace quorvant {

// How one axis of a picture travels from its stored size to its target size: shrunk by the
// decoder's DCT scaling, then averaged in boxes of whole pixels, then filtered by Lanczos3.

// The largest DCT scale denominator (1, 2, 4 or 8) whose decode still has at least three
// times the target's pixels along the axis: the filter then has the whole of the source's band
// to work on, and what the shrink folded back stays past the target's (see lanczos.cpp). 1 when
// enlarging.
int dctShrinkFor(int stored, int target);
// The size of a decode scaled by 1/denom: rounded up, as the codec rounds it.
int dctScaledSize(int stored, int denom);
// The box of whole pixels averaged before the filter where 6x or more remains after the decode:
// the filter is left between 3x and 4.5x, and its cost no longer grows with the ratio. 1: no
// box.
int boxShrinkFor(int decoded, int target);
// The size after averaging boxes of `box` pixels, the last box holding what is left.
int boxedSize(int decoded, int box);

// The Lanczos3 kernel: sinc(x) sinc(x / 3) for |x| < 3, else 0.
double lanczos3(double x);

// Shrink-on-load, box pre-shrink where much more than 3x remains, then a separable Lanczos3 in
// sRGB, streaming over the decoded rows: only a window of rows is held, and a target-sized
// raster for the turned orientations.
const Scaler &lanczosScaler();

} // namespace quorvant
