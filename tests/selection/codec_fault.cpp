/*
 * Stands in front of libjpeg's jpeg_read_scanlines, which it reaches through dlsym with RTLD_NEXT,
 * so that a test can make a decode fail or stall at a chosen point. Each call is counted first. It
 * then passes the gate that ScanlineGate sets under gateMutex. It then fails through the decoder's
 * own error manager if a ScanlineFault is armed and the decode has reached its row. Only after
 * that does the call go on to the library. The fault and gate state are file-level variables
 * shared by every decode in the process.
 */
#include "codec_fault.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <dlfcn.h>

#include <jpeglib.h>

namespace {

int faultRow = -1;
int faultCode = 0;
int failedRow = -1;
std::atomic<long> calls = 0;

std::mutex gateMutex;
std::condition_variable gateOpened;
int gateWidth = 0; // 0: open
int gateWaiting = 0;

void passGate(j_decompress_ptr cinfo)
{
    std::unique_lock lock(gateMutex);
    // Decodes narrower than gateWidth pass without waiting, and so does any decode while the gate
    // is open; a picture 40 wide passes a gate of 64.
    if (gateWidth == 0 || static_cast<int>(cinfo->image_width) < gateWidth)
        return;
    ++gateWaiting;
    gateOpened.wait(lock, [] { return gateWidth == 0; });
    --gateWaiting;
}

using ReadScanlines = JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION);

ReadScanlines libraryReadScanlines()
{
    // This is resolved once. RTLD_NEXT skips this program's own definition and finds the
    // library's.
    static const auto real =
        reinterpret_cast<ReadScanlines>(::dlsym(RTLD_NEXT, "jpeg_read_scanlines"));
    if (!real) {
        std::fprintf(stderr, "codec_fault: libjpeg's jpeg_read_scanlines not found\n");
        std::abort();
    }
    return real;
}

} // namespace

// Holds nothing that needs a destructor: error_exit leaves it with longjmp.
extern "C" JDIMENSION jpeg_read_scanlines(j_decompress_ptr cinfo, JSAMPARRAY scanlines,
                                          JDIMENSION max_lines)
{
    ++calls;
    passGate(cinfo);
    // failedRow < 0 makes the fault fire only once per arming: with faultRow 0, the first call
    // fails at row 0 and later calls go on to the library.
    if (faultRow >= 0 && failedRow < 0 && static_cast<int>(cinfo->output_scanline) >= faultRow) {
        failedRow = static_cast<int>(cinfo->output_scanline);
        cinfo->err->msg_code = faultCode;
        cinfo->err->error_exit(reinterpret_cast<j_common_ptr>(cinfo));
    }
    return libraryReadScanlines()(cinfo, scanlines, max_lines);
}

namespace quorvant::test {

ScanlineFault::ScanlineFault(int row, int code)
{
    faultRow = row;
    faultCode = code;
    failedRow = -1;
}

ScanlineFault::~ScanlineFault()
{
    faultRow = -1;
}

int ScanlineFault::failedAtRow() const
{
    return failedRow;
}

long scanlineCalls()
{
    return calls;
}

ScanlineGate::ScanlineGate(int width)
{
    const std::lock_guard lock(gateMutex);
    gateWidth = width;
}

ScanlineGate::~ScanlineGate()
{
    release();
}

int ScanlineGate::waiting() const
{
    const std::lock_guard lock(gateMutex);
    return gateWaiting;
}

void ScanlineGate::release()
{
    {
        const std::lock_guard lock(gateMutex);
        gateWidth = 0;
    }
    gateOpened.notify_all();
}

} // namespace quorvant::test
