// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

#include <jpeglib.h>

namespace quorvant {

// Marker processors for the codec: every APP1, APP2 and APP13 segment goes through these instead
// of being saved whole by the codec (a phone's photo can carry megabytes of other data there,
// depth maps in extended XMP). While the header is read their payloads go to the stream's
// HeaderSegments; after it they are skipped.
extern "C" boolean readApp1(j_decompress_ptr cinfo);
extern "C" boolean readApp2(j_decompress_ptr cinfo);
extern "C" boolean readApp13(j_decompress_ptr cinfo);

} // namespace quorvant
