// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Makes the codec fail or wait part-way through a decode, in whatever code decodes and on
// whatever thread. A test program that links this brings its own jpeg_start_decompress and
// jpeg_read_scanlines, which stand in front of the library's:
//  - a fault raises the codec's fatal error through its own error manager once a decode has
//    reached a given row, the way damaged data can with other codec builds (the sequential
//    decoder of libjpeg-turbo 2.1 only warns about damaged scan data, so no file reaches that
//    path with it);
//  - a gate holds decodes of a given size until the test lets them go: a slow photo, on cue.

#include <chrono>

namespace quorvant::test {

// Arms the fault for the lifetime of the object. Only one at a time.
class ScanlineFault
{
public:
    // The first jpeg_read_scanlines call that starts at `row` or below it fails with `code`;
    // with a `width`, only in a picture of that width.
    ScanlineFault(int row, int code, int width = 0);
    ~ScanlineFault();
    ScanlineFault(const ScanlineFault &) = delete;
    ScanlineFault &operator=(const ScanlineFault &) = delete;

    // The rows the codec had handed out when it failed; -1 while it has not failed.
    int failedAtRow() const;
};

// How many times jpeg_read_scanlines and jpeg_start_decompress have been called in this
// program so far.
long scanlineCalls();
long decodesStarted();

// Holds the decodes of pictures at least `width` pixels wide at their first row, on whatever
// thread they run, until released.
class ScanlineGate
{
public:
    explicit ScanlineGate(int width);
    ~ScanlineGate(); // releases
    ScanlineGate(const ScanlineGate &) = delete;
    ScanlineGate &operator=(const ScanlineGate &) = delete;

    // How many decodes wait at the gate now.
    int waiting() const;
    void release();
};

// Holds decodes of photos of exactly width x height at their start, on any thread but the one
// that armed it (the window's own pictures decode on that one), until opened: so a test knows
// which file of a run is in flight while it stops the run or closes the window.
class DecodeGate
{
public:
    // Arms the gate. Only one gate at a time.
    DecodeGate(int width, int height);
    // Opens the gate for anything still held, and waits until nothing is.
    ~DecodeGate();
    DecodeGate(const DecodeGate &) = delete;
    DecodeGate &operator=(const DecodeGate &) = delete;

    // Waits until a decode is held at the gate; false when none came within the time.
    bool waitUntilHolding(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Lets the held decodes and every later one through.
    void open();
};

} // namespace quorvant::test
