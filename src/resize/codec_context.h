// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The plumbing that the decoder and the encoder share around a libjpeg codec struct: the error
// manager that jumps back to us, the progress monitor that ends the work when asked, and the
// accounting that holds the codec to the memory it was granted. Internal to the engine.

#include "jump_guard.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio> // jpeglib.h needs FILE and size_t declared first
#include <stop_token>
#include <string>
#include <utility>

#include <jpeglib.h>

namespace quorvant {

// Why a codec call failed, when it was not the codec's own error.
enum class CodecFailure {
    Codec,        // the codec's error: err.msg_code
    System,       // a read or write failed: systemErrno
    Stopped,      // the stop token asked
    OverLimit,    // past the memory granted, or past the scan limit
    FatalWarning, // a warning while warnings are fatal: the warning text
};

// What the codec may allocate beyond its grant while it reads the header and sets itself up:
// tables and component descriptions, a few kilobytes for any file.
inline constexpr std::size_t kSetupAllowance = 1 << 20;

// The codec's allocation methods, wrapped so that every byte is counted against a limit.
struct MemoryAccount
{
    std::size_t limit = kSetupAllowance;
    std::size_t used = 0;
    std::size_t pendingVirtual = 0; // requested whole-image arrays, allocated at realisation
    void *(*allocSmall)(j_common_ptr, int, std::size_t) = nullptr;
    void *(*allocLarge)(j_common_ptr, int, std::size_t) = nullptr;
    JSAMPARRAY (*allocSarray)(j_common_ptr, int, JDIMENSION, JDIMENSION) = nullptr;
    JBLOCKARRAY (*allocBarray)(j_common_ptr, int, JDIMENSION, JDIMENSION) = nullptr;
    jvirt_sarray_ptr (*requestVirtSarray)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                          JDIMENSION) = nullptr;
    jvirt_barray_ptr (*requestVirtBarray)(j_common_ptr, int, boolean, JDIMENSION, JDIMENSION,
                                          JDIMENSION) = nullptr;
    void (*realizeVirtArrays)(j_common_ptr) = nullptr;
};

// Reached from every callback through the codec struct's client_data. Holds only plain data
// and a stop token, none of which a longjmp out of a callback can leave half-built.
struct CodecContext
{
    jpeg_error_mgr err;
    std::jmp_buf jump;
    jpeg_progress_mgr progress;
    MemoryAccount memory;
    std::stop_token stop;
    bool warningsFatal = false;
    CodecFailure failure = CodecFailure::Codec;
    int systemErrno = 0;
    int warnings = 0;
    char firstWarning[JMSG_LENGTH_MAX] = {};
};

// Points the codec at the context: set before jpeg_create_*, which keeps both fields.
void attachContext(CodecContext &context, j_common_ptr cinfo);
// After jpeg_create_*: counts the codec's allocations and checks the stop token as it works.
void watchCodec(CodecContext &context, j_common_ptr cinfo);

// What libjpeg's memory manager takes for `rows` rows of `rowBytes` bytes: the rows aligned,
// their pointers, the pool header. Saturates rather than overflow on sizes from hostile headers.
std::size_t rowsBytes(std::size_t rows, std::size_t rowBytes);
std::size_t saturatingProduct(std::size_t a, std::size_t b);
std::size_t saturatingSum(std::size_t a, std::size_t b);

// Fails the codec from inside a callback; the error jump takes us back to the guarded call.
[[noreturn]] void failCodec(j_common_ptr cinfo, CodecFailure why, int systemErrno = 0);

// Runs one call into libjpeg with the error jump armed. A fatal error unwinds `call` with
// longjmp, so it may capture nothing with a destructor (checked when it compiles). Returns
// false when the codec failed.
template <JumpSafeCall Call> bool guarded(CodecContext &context, Call &&call)
{
    return guardedCall(context.jump, std::forward<Call>(call));
}

// Throws the Error (or StopRequested) for a failed codec call. A failing read names the file.
[[noreturn]] void throwCodecFailure(const CodecContext &context,
                                    const std::string &sourcePath = {});

} // namespace quorvant
