#include "decode_gate.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <dlfcn.h>

#include <jpeglib.h>

namespace {

std::mutex mutex;
std::condition_variable changed;
bool armed = false;
bool opened = false;
int holding = 0;
int gateWidth = 0, gateHeight = 0;
std::thread::id armingThread;

using StartDecompress = boolean (*)(j_decompress_ptr);

StartDecompress libraryStartDecompress()
{
    static const auto real =
        reinterpret_cast<StartDecompress>(::dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    if (!real) {
        std::fprintf(stderr, "decode_gate: libjpeg's jpeg_start_decompress not found\n");
        std::abort();
    }
    return real;
}

} // namespace

extern "C" boolean jpeg_start_decompress(j_decompress_ptr cinfo)
{
    {
        std::unique_lock lock(mutex);
        if (armed && !opened && std::this_thread::get_id() != armingThread &&
            static_cast<int>(cinfo->image_width) == gateWidth &&
            static_cast<int>(cinfo->image_height) == gateHeight) {
            ++holding;
            changed.notify_all();
            // Never for ever: a test that forgot to open the gate fails rather than hangs.
            changed.wait_for(lock, std::chrono::seconds(60), [] { return opened; });
            --holding;
        }
    }
    return libraryStartDecompress()(cinfo);
}

namespace quorvant::test {

DecodeGate::DecodeGate(int width, int height)
{
    std::lock_guard lock(mutex);
    armed = true;
    opened = false;
    gateWidth = width;
    gateHeight = height;
    armingThread = std::this_thread::get_id();
}

DecodeGate::~DecodeGate()
{
    open();
    std::unique_lock lock(mutex);
    // Nothing may still be waiting on a gate that the next test arms afresh.
    changed.wait(lock, [] { return holding == 0; });
    armed = false;
}

bool DecodeGate::waitUntilHolding(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, timeout, [] { return holding > 0; });
}

void DecodeGate::open()
{
    std::lock_guard lock(mutex);
    opened = true;
    changed.notify_all();
}

} // namespace quorvant::test
