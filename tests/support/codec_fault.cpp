// SPDX-License-Identifier: GPL-3.0-or-later
#include "codec_fault.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <dlfcn.h>

#include <jpeglib.h>

namespace {

// Atomics: the codec runs on worker threads while a test arms and reads these.
std::atomic<int> faultRow = -1;
// faultCode becomes the error manager's msg_code when the fault fires, and a faultWidth of 0
// matches a picture of any width.
std::atomic<int> faultCode = 0;
std::atomic<int> faultWidth = 0; // 0: any
// failedRow stays -1 until one call claims the fault; the counters only ever grow.
std::atomic<int> failedRow = -1;
std::atomic<long> scanlineCount = 0;
std::atomic<long> startCount = 0;

// The scanline gate is open while its width is 0, and waiting counts the threads blocked in it for
// ScanlineGate::waiting.
std::mutex scanlineGateMutex;
std::condition_variable scanlineGateOpened;
int scanlineGateWidth = 0; // 0: open
int scanlineGateWaiting = 0;

// All decode gate state is guarded by decodeGateMutex. decodeGateChanged wakes both the held
// decodes, when the gate opens, and the test threads that wait on the holding count.
std::mutex decodeGateMutex;
std::condition_variable decodeGateChanged;
bool decodeGateArmed = false;
bool decodeGateOpened = false;
int decodeGateHolding = 0;
int decodeGateWidth = 0, decodeGateHeight = 0;
std::thread::id decodeGateArmer;

// RTLD_NEXT looks the name up in the objects after this one, skipping these overrides, so the call
// reaches libjpeg; a missing symbol aborts at once.
template <typename Function> Function libraryFunction(const char *name)
{
    const auto real = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
    if (!real) {
        std::fprintf(stderr, "codec_fault: libjpeg's %s not found\n", name);
        std::abort();
    }
    return real;
}

// Blocks any read of a picture at least scanlineGateWidth wide while the gate is closed. release
// sets the width to 0, which frees the waiters and stops any new read from blocking.
void passScanlineGate(j_decompress_ptr cinfo)
{
    std::unique_lock lock(scanlineGateMutex);
    if (scanlineGateWidth == 0 || static_cast<int>(cinfo->image_width) < scanlineGateWidth)
        return;
    ++scanlineGateWaiting;
    scanlineGateOpened.wait(lock, [] { return scanlineGateWidth == 0; });
    --scanlineGateWaiting;
}

void passDecodeGate(j_decompress_ptr cinfo)
{
    std::unique_lock lock(decodeGateMutex);
    // Decodes pass straight through unless the gate is armed and not yet opened, the decode runs
    // on a thread other than the armer's, and its size matches exactly.
    if (!decodeGateArmed || decodeGateOpened || std::this_thread::get_id() == decodeGateArmer ||
        static_cast<int>(cinfo->image_width) != decodeGateWidth ||
        static_cast<int>(cinfo->image_height) != decodeGateHeight)
        return;
    ++decodeGateHolding;
    decodeGateChanged.notify_all();
    // Never for ever: a test that forgot to open the gate fails rather than hangs.
    decodeGateChanged.wait_for(lock, std::chrono::seconds(60), [] { return decodeGateOpened; });
    --decodeGateHolding;
    decodeGateChanged.notify_all(); // the gate's end waits until nothing is held
}

// True for the one call that is to fail.
bool claimFault(j_decompress_ptr cinfo)
{
    const int row = faultRow;
    const int width = faultWidth;
    // Fires at the first read whose output_scanline is at or past row. With row 8 and reads of 4
    // lines, the reads at 0 and 4 pass and the one at 8 fails.
    if (row < 0 || static_cast<int>(cinfo->output_scanline) < row ||
        (width != 0 && static_cast<int>(cinfo->image_width) != width))
        return false;
    int none = -1;
    // Only the call that moves failedRow from -1 wins, so even with decodes on several threads one
    // read fails.
    return failedRow.compare_exchange_strong(none, static_cast<int>(cinfo->output_scanline));
}

} // namespace

// These hold nothing that needs a destructor where the codec may leave them with longjmp.
extern "C" boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
    // Counted before the gate, so a held decode already shows in decodesStarted.
    ++startCount;
    passDecodeGate(cinfo);
    // Resolved once, on the first call; the function-local static is initialised once even with
    // several threads.
    static const auto real =
        libraryFunction<boolean (*)(j_decompress_ptr)>("jpeg_start_decompress");
    return real(cinfo);
}

extern "C" JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines,
                                          JDIMENSION maxLines)
{
    ++scanlineCount;
    passScanlineGate(cinfo);
    if (claimFault(cinfo)) {
        cinfo->err->msg_code = faultCode;
        // libjpeg's error_exit does not return, so the real read is never called for the failing
        // row.
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    static const auto real =
        libraryFunction<JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION)>(
            "jpeg_read_scanlines");
    return real(cinfo, scanlines, maxLines);
}

namespace quorvant::test {

ScanlineFault::ScanlineFault(int row, int code, int width)
{
    faultCode = code;
    faultWidth = width;
    failedRow = -1;
    // The row is armed last, after code and width are written, so a decode that sees the row also
    // sees them. failedRow is reset so each fault can fire once.
    faultRow = row;
}

ScanlineFault::~ScanlineFault()
{
    // This only disarms the fault; failedRow keeps its value.
    faultRow = -1;
}

int ScanlineFault::failedAtRow() const
{
    return failedRow;
}

long scanlineCalls()
{
    return scanlineCount;
}

long decodesStarted()
{
    return startCount;
}

ScanlineGate::ScanlineGate(int width)
{
    const std::lock_guard lock(scanlineGateMutex);
    scanlineGateWidth = width;
}

ScanlineGate::~ScanlineGate()
{
    release();
}

int ScanlineGate::waiting() const
{
    const std::lock_guard lock(scanlineGateMutex);
    return scanlineGateWaiting;
}

void ScanlineGate::release()
{
    {
        const std::lock_guard lock(scanlineGateMutex);
        scanlineGateWidth = 0;
    }
    scanlineGateOpened.notify_all();
}

DecodeGate::DecodeGate(int width, int height)
{
    const std::lock_guard lock(decodeGateMutex);
    decodeGateArmed = true;
    decodeGateOpened = false;
    decodeGateWidth = width;
    decodeGateHeight = height;
    // The arming thread passes through freely, see passDecodeGate.
    decodeGateArmer = std::this_thread::get_id();
}

DecodeGate::~DecodeGate()
{
    open();
    std::unique_lock lock(decodeGateMutex);
    // Nothing may still be waiting on a gate that the next test arms afresh.
    decodeGateChanged.wait(lock, [] { return decodeGateHolding == 0; });
    decodeGateArmed = false;
}

// Returns true as soon as any decode is held, and false on timeout.
bool DecodeGate::waitUntilHolding(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(decodeGateMutex);
    return decodeGateChanged.wait_for(lock, timeout, [] { return decodeGateHolding > 0; });
}

void DecodeGate::open()
{
    const std::lock_guard lock(decodeGateMutex);
    decodeGateOpened = true;
    // Wakes the held decodes; the destructor then waits on the same condition until the holding
    // count drops to 0.
    decodeGateChanged.notify_all();
}

} // namespace quorvant::test
