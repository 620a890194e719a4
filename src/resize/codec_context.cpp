// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec_context.h"

#include "base/error.h"
#include "jpeg_codec.h"
#include "source_file.h"

#include <cstdio>
#include <cstdlib>

#include <jerror.h>

namespace quorvant {

namespace {

CodecContext &contextOf(j_common_ptr cinfo)
{
    return *static_cast<CodecContext *>(cinfo->client_data);
}

extern "C" void jumpOnError(j_common_ptr cinfo)
{
    std::longjmp(contextOf(cinfo).jump, 1);
}

// Warnings mean the codec made up or skipped data (a file cut short, damaged entropy-coded
// data). They are kept for the caller to tell, or fail the work when asked to; trace messages
// are dropped. An unknown JFIF revision changes no pixel and is no warning of ours.
extern "C" void noteMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0 || cinfo->err->msg_code == JWRN_JFIF_MAJOR)
        return;
    CodecContext &context = contextOf(cinfo);
    if (context.warnings++ == 0)
        cinfo->err->format_message(cinfo, context.firstWarning);
    if (context.warningsFatal) {
        context.failure = CodecFailure::FatalWarning;
        cinfo->err->error_exit(cinfo);
    }
}

extern "C" void ignoreOutput(j_common_ptr) {}

extern "C" void checkProgress(j_common_ptr cinfo)
{
    if (contextOf(cinfo).stop.stop_requested())
        failCodec(cinfo, CodecFailure::Stopped);
    // Every scan of a multiple-scan file is one more pass over the whole picture, whatever
    // few bytes it takes in the file. The scan counter refuses such a file while its header is
    // read; this is the backstop should a scan ever reach the codec uncounted.
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        failCodec(cinfo, CodecFailure::OverLimit);
}

// ---- memory accounting --------------------------------------------------------------------
// The counts follow what libjpeg's memory manager asks of the system for each request: the
// object rounded up to its alignment, plus pool headers and row pointers.

constexpr std::size_t kObjectOverhead = 64;
constexpr std::size_t kRowAlignment = 32;

std::size_t withOverhead(std::size_t size)
{
    return saturatingSum(size, kObjectOverhead);
}

void charge(j_common_ptr cinfo, std::size_t bytes)
{
    MemoryAccount &account = contextOf(cinfo).memory;
    if (bytes > account.limit - account.used) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
        // What a codec may take is worked out from its settings before it starts: going past
        // it means the estimate is wrong, and a sound photo somewhere would be refused.
        if (account.limit > kSetupAllowance) {
            std::fprintf(stderr, "codec needs %zu bytes beyond the %zu it was granted\n",
                         bytes - (account.limit - account.used), account.limit);
            std::abort();
        }
#endif
        failCodec(cinfo, CodecFailure::OverLimit);
    }
    account.used += bytes;
}

extern "C" void *countedAllocSmall(j_common_ptr cinfo, int pool, std::size_t size)
{
    charge(cinfo, withOverhead(size));
    return contextOf(cinfo).memory.allocSmall(cinfo, pool, size);
}

extern "C" void *countedAllocLarge(j_common_ptr cinfo, int pool, std::size_t size)
{
    charge(cinfo, withOverhead(size));
    return contextOf(cinfo).memory.allocLarge(cinfo, pool, size);
}

extern "C" JSAMPARRAY countedAllocSarray(j_common_ptr cinfo, int pool, JDIMENSION samplesPerRow,
                                         JDIMENSION rows)
{
    charge(cinfo, rowsBytes(rows, samplesPerRow));
    return contextOf(cinfo).memory.allocSarray(cinfo, pool, samplesPerRow, rows);
}

extern "C" JBLOCKARRAY countedAllocBarray(j_common_ptr cinfo, int pool, JDIMENSION blocksPerRow,
                                          JDIMENSION rows)
{
    charge(cinfo, rowsBytes(rows, saturatingProduct(blocksPerRow, sizeof(JBLOCK))));
    return contextOf(cinfo).memory.allocBarray(cinfo, pool, blocksPerRow, rows);
}

void addPending(j_common_ptr cinfo, std::size_t bytes)
{
    MemoryAccount &account = contextOf(cinfo).memory;
    account.pendingVirtual = saturatingSum(account.pendingVirtual, bytes);
}

extern "C" jvirt_sarray_ptr countedRequestVirtSarray(j_common_ptr cinfo, int pool, boolean preZero,
                                                     JDIMENSION samplesPerRow, JDIMENSION rows,
                                                     JDIMENSION maxAccess)
{
    charge(cinfo, kObjectOverhead * 2);
    addPending(cinfo, rowsBytes(rows, samplesPerRow));
    return contextOf(cinfo).memory.requestVirtSarray(cinfo, pool, preZero, samplesPerRow, rows,
                                                     maxAccess);
}

extern "C" jvirt_barray_ptr countedRequestVirtBarray(j_common_ptr cinfo, int pool, boolean preZero,
                                                     JDIMENSION blocksPerRow, JDIMENSION rows,
                                                     JDIMENSION maxAccess)
{
    charge(cinfo, kObjectOverhead * 2);
    addPending(cinfo, rowsBytes(rows, saturatingProduct(blocksPerRow, sizeof(JBLOCK))));
    return contextOf(cinfo).memory.requestVirtBarray(cinfo, pool, preZero, blocksPerRow, rows,
                                                     maxAccess);
}

// The whole-image arrays are allocated here, all at once: refused before any of it is taken.
extern "C" void countedRealizeVirtArrays(j_common_ptr cinfo)
{
    MemoryAccount &account = contextOf(cinfo).memory;
    charge(cinfo, account.pendingVirtual);
    account.pendingVirtual = 0;
    account.realizeVirtArrays(cinfo);
}

} // namespace

std::size_t saturatingProduct(std::size_t a, std::size_t b)
{
    return b != 0 && a > SIZE_MAX / b ? SIZE_MAX : a * b;
}

std::size_t saturatingSum(std::size_t a, std::size_t b)
{
    return b > SIZE_MAX - a ? SIZE_MAX : a + b;
}

std::size_t rowsBytes(std::size_t rows, std::size_t rowBytes)
{
    if (rowBytes > SIZE_MAX - kRowAlignment - sizeof(void *))
        return SIZE_MAX;
    const std::size_t aligned = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const std::size_t all = saturatingProduct(rows, aligned + sizeof(void *));
    return withOverhead(all);
}

void attachContext(CodecContext &context, j_common_ptr cinfo)
{
    jpeg_std_error(&context.err);
    context.err.error_exit = jumpOnError;
    context.err.emit_message = noteMessage;
    context.err.output_message = ignoreOutput;
    cinfo->err = &context.err;
    cinfo->client_data = &context;
}

void watchCodec(CodecContext &context, j_common_ptr cinfo)
{
    context.progress = {};
    context.progress.progress_monitor = checkProgress;
    cinfo->progress = &context.progress;

    jpeg_memory_mgr &mem = *cinfo->mem;
    MemoryAccount &account = context.memory;
    account.allocSmall = mem.alloc_small;
    account.allocLarge = mem.alloc_large;
    account.allocSarray = mem.alloc_sarray;
    account.allocBarray = mem.alloc_barray;
    account.requestVirtSarray = mem.request_virt_sarray;
    account.requestVirtBarray = mem.request_virt_barray;
    account.realizeVirtArrays = mem.realize_virt_arrays;
    mem.alloc_small = countedAllocSmall;
    mem.alloc_large = countedAllocLarge;
    mem.alloc_sarray = countedAllocSarray;
    mem.alloc_barray = countedAllocBarray;
    mem.request_virt_sarray = countedRequestVirtSarray;
    mem.request_virt_barray = countedRequestVirtBarray;
    mem.realize_virt_arrays = countedRealizeVirtArrays;
}

void failCodec(j_common_ptr cinfo, CodecFailure why, int systemErrno)
{
    CodecContext &context = contextOf(cinfo);
    context.failure = why;
    context.systemErrno = systemErrno;
    cinfo->err->error_exit(cinfo);
    std::abort(); // error_exit never returns
}

void throwCodecFailure(const CodecContext &context, const std::string &sourcePath)
{
    switch (context.failure) {
    case CodecFailure::Stopped:
        throw StopRequested();
    case CodecFailure::OverLimit:
        throw Error(kOutOfResourcesMessage);
    case CodecFailure::FatalWarning:
        throw Error(context.firstWarning);
    case CodecFailure::System:
        if (!sourcePath.empty())
            throw Error(cannotOpenMessage(sourcePath, systemErrorText(context.systemErrno)));
        throw Error(systemErrorText(context.systemErrno));
    case CodecFailure::Codec:
        break;
    }
    throwJpegError(context.err);
}

} // namespace quorvant
