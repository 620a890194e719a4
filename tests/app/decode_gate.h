#pragma once

// Holds a Resize run at a chosen photo: this test program brings its own
// jpeg_start_decompress, which stands in front of the library's and, for a photo of the gate's
// size decoded on any thread but the one that armed it (the window's own pictures decode on
// that one), waits until the gate is opened. So a test knows which file is in flight while it
// clicks Stop or closes the window.

#include <chrono>

namespace quorvant::test {

class DecodeGate
{
public:
    // Arms the gate for photos of width x height. Only one gate at a time.
    DecodeGate(int width, int height);
    // Opens the gate for anything still held.
    ~DecodeGate();
    DecodeGate(const DecodeGate &) = delete;
    DecodeGate &operator=(const DecodeGate &) = delete;

    // Waits until a decode is held at the gate; false when none came within the time.
    bool waitUntilHolding(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Lets the held decodes and every later one through.
    void open();
};

} // namespace quorvant::test
