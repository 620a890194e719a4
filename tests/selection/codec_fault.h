#pragma once

// Makes the codec fail part-way through a decode, the way damaged data can with other codec
// builds, or wait there. The sequential decoder of libjpeg-turbo 2.1 only warns about damaged scan
// data, so no file reaches that path with it; this test program therefore brings its own
// jpeg_read_scanlines, which stands in front of the library's and raises the codec's fatal error
// through its own error manager once the decode has reached a given row.

namespace quorvant::test {

// Arms the fault for the lifetime of the object.
class ScanlineFault
{
public:
    // The first jpeg_read_scanlines call that starts at `row` or below it fails with `code`.
    ScanlineFault(int row, int code);
    ~ScanlineFault();
    ScanlineFault(const ScanlineFault &) = delete;
    ScanlineFault &operator=(const ScanlineFault &) = delete;

    // The rows the codec had handed out when it failed; -1 while it has not failed.
    int failedAtRow() const;
};

// How many times jpeg_read_scanlines has been called in this program so far.
long scanlineCalls();

// Holds the decodes of pictures at least `width` pixels wide at their first row, on whatever
// thread they run, until released: a slow photo, on cue.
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

} // namespace quorvant::test
