// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace quorvant {

// A batch allocates and frees the same large buffers (codec coefficients, file contents) for
// every photo. By default the C library hands blocks that large straight back to the system and
// maps them afresh for the next photo, and the page faults cost a fifth of a run's time. These
// two calls set the process's policy; the engine itself keeps no state.

// Keep freed memory for reuse by the next photo (call once at start-up).
void keepFreedMemoryForReuse();
// Give what is kept back to the system (after a run, in a program that goes on).
void releaseFreedMemory();
// One pool of freed memory for all threads: otherwise each thread that decodes keeps the
// buffers of its own largest photo, and a program that decodes on several threads for its
// whole life (the window) holds several such photos' worth while it needs one.
void shareFreedMemoryBetweenThreads();

} // namespace quorvant
