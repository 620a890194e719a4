// SPDX-License-Identifier: GPL-3.0-or-later
#include "lanczos.h"

#include "nearest.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

// The kernels are plain loops that the compiler vectorises; on x86-64 it also makes an AVX2
// and FMA copy of each, which the loader picks on a processor that has them (a baseline build
// may only assume SSE2). Not under ThreadSanitizer: the loader runs the clones' resolvers before
// the sanitizer's runtime is set up, and its instrumented code crashes there.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__) &&      \
    !defined(__SANITIZE_THREAD__)
#define QUORVANT_VECTOR_KERNEL __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define QUORVANT_VECTOR_KERNEL
#endif

namespace quorvant {

namespace {

// What a shrink before the filter (the DCT's or a box's) leaves to the filter, at least. A
// shrink by 2 folds the source's frequencies past half its Nyquist back below it; what folds
// from the top of the source's band lands under the target's Nyquist frequency, where Lanczos3
// keeps it, unless the filter still has about 3x to do. Leaving 2x, a zone plate taken to 25 %
// keeps ghost rings of RMS 7.6 about mid-grey past 1.5x the new Nyquist frequency (libvips,
// which leaves 2x, 7.4); leaving 3x, 0.9, as a full decode gives, for one more full decode at
// ratios between 2 and 3x the DCT's steps (25 % among them).
constexpr int kFilterShare = 3;

} // namespace

int dctScaledSize(int stored, int denom)
{
    return (stored + denom - 1) / denom;
}

int dctShrinkFor(int stored, int target)
{
    int denom = 1;
    for (int d : {2, 4, 8}) {
        if (dctScaledSize(stored, d) >= static_cast<long long>(kFilterShare) * target)
            denom = d;
    }
    return denom;
}

int boxShrinkFor(int decoded, int target)
{
    const long long box = decoded / (kFilterShare * std::max<long long>(target, 1));
    return box >= 2 ? static_cast<int>(box) : 1;
}

int boxedSize(int decoded, int box)
{
    return (decoded + box - 1) / box;
}

double lanczos3(double x)
{
    x = std::abs(x);
    if (x >= 3.0)
        return 0.0;
    if (x < 1e-9)
        return 1.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

namespace {

// Channels a row of floats holds per pixel: colour is padded to four, so that one pixel is one
// vector of the filter's arithmetic.
constexpr int kColourChannels = 4;
// Target rows handed to the writer per call.
constexpr int kTargetRowBatch = 16;
// Floats of a row the vertical filter finishes at a time: its rows' stretches then stay in the
// first-level cache while every tap is added.
constexpr std::size_t kColumnChunk = 1024;

// The taps of one axis: target index i is the sum over k < count[i] of weights[offset[i] + k]
// times source index first[i] + k.
struct AxisTaps
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::size_t> offset;
    std::vector<float> weights;
    int widest = 0;
};

// The taps a target pixel's window reaches, kept for the memory estimate.
int widestWindow(int source, int target)
{
    const double stretch = std::max(static_cast<double>(source) / target, 1.0);
    return std::min(source, static_cast<int>(std::ceil(6.0 * stretch)) + 2);
}

// Lanczos3 between pixel centres, stretched by the ratio when shrinking so that it averages
// everything the target pixel covers; taps past the picture's edge are left out and the rest
// weigh one together, as Pillow does.
AxisTaps lanczosTaps(int source, int target)
{
    AxisTaps taps;
    const double scale = static_cast<double>(source) / target;
    const double stretch = std::max(scale, 1.0);
    const double support = 3.0 * stretch;
    std::vector<double> w;
    for (int i = 0; i < target; ++i) {
        const double centre = (i + 0.5) * scale;
        const int low = std::max(0, static_cast<int>(std::floor(centre - support + 0.5)));
        const int high = std::min(source, static_cast<int>(std::floor(centre + support + 0.5)));
        w.clear();
        double sum = 0;
        for (int j = low; j < high; ++j) {
            w.push_back(lanczos3((j + 0.5 - centre) / stretch));
            sum += w.back();
        }
        taps.first.push_back(low);
        taps.count.push_back(high - low);
        taps.offset.push_back(taps.weights.size());
        for (double v : w)
            taps.weights.push_back(static_cast<float>(sum != 0 ? v / sum : 0));
        taps.widest = std::max(taps.widest, high - low);
    }
    return taps;
}

std::size_t floats(std::size_t n)
{
    return n * sizeof(float);
}

// How one picture is scaled, from the rows the decoder hands out to the target as stored.
struct Plan
{
    int decodedWidth, decodedHeight, channels;
    int targetWidth, targetHeight; // as stored
    int boxX, boxY, boxedWidth, boxedHeight;

    Plan(int width, int height, int channelCount, int storedTargetWidth, int storedTargetHeight)
        : decodedWidth(width), decodedHeight(height), channels(channelCount),
          targetWidth(storedTargetWidth), targetHeight(storedTargetHeight),
          boxX(boxShrinkFor(width, storedTargetWidth)),
          boxY(boxShrinkFor(height, storedTargetHeight)), boxedWidth(boxedSize(width, boxX)),
          boxedHeight(boxedSize(height, boxY))
    {
    }

    std::size_t rowFloats() const { return static_cast<std::size_t>(boxedWidth) * channels; }

    // Everything the run holds besides the decoder's rows: the window of filtered rows, the box
    // sums, the taps, the target batch and, for a turned picture, the target raster.
    std::size_t memory(bool turned, int readBatch) const
    {
        const std::size_t decodedRow =
            static_cast<std::size_t>(decodedWidth) * static_cast<std::size_t>(kColourChannels);
        const std::size_t window =
            static_cast<std::size_t>(widestWindow(boxedHeight, targetHeight));
        const std::size_t taps =
            static_cast<std::size_t>(targetWidth) * widestWindow(boxedWidth, targetWidth) +
            static_cast<std::size_t>(targetHeight) * widestWindow(boxedHeight, targetHeight);
        const std::size_t target = static_cast<std::size_t>(targetWidth) * 3;
        return floats((window + 2) * rowFloats() + decodedRow + taps) +
               (static_cast<std::size_t>(targetWidth) + targetHeight) * 24 +
               decodedRow * static_cast<std::size_t>(readBatch) + target * kTargetRowBatch +
               (turned ? target * static_cast<std::size_t>(targetHeight) : 0);
    }
};

constexpr int kReadBatch = 8;

std::uint8_t toByte(float v)
{
    return v <= 0.0f ? 0 : v >= 255.0f ? 255 : static_cast<std::uint8_t>(v + 0.5f);
}

QUORVANT_VECTOR_KERNEL
void rgbToFloats(const std::uint8_t *rgb, int width, float *out)
{
    for (int x = 0; x < width; ++x) {
        out[4 * x + 0] = rgb[3 * x + 0];
        out[4 * x + 1] = rgb[3 * x + 1];
        out[4 * x + 2] = rgb[3 * x + 2];
        out[4 * x + 3] = 0.0f;
    }
}

// out[i] = sum of weights[k] * rows[k][i]: the vertical filter, which runs along the row. Taps
// are added four at a time, so that `out` is loaded and stored once per four rows read.
QUORVANT_VECTOR_KERNEL
void weightedRows(const float *const *rows, const float *weights, int count, std::size_t length,
                  float *out)
{
    for (std::size_t start = 0; start < length; start += kColumnChunk) {
        const std::size_t end = std::min(length, start + kColumnChunk);
        std::fill(out + start, out + end, 0.0f);
        int k = 0;
        for (; k + 4 <= count; k += 4) {
            const float w0 = weights[k], w1 = weights[k + 1];
            const float w2 = weights[k + 2], w3 = weights[k + 3];
            const float *r0 = rows[k], *r1 = rows[k + 1], *r2 = rows[k + 2], *r3 = rows[k + 3];
            for (std::size_t i = start; i < end; ++i)
                out[i] += (w0 * r0[i] + w1 * r1[i]) + (w2 * r2[i] + w3 * r3[i]);
        }
        for (; k < count; ++k) {
            const float w = weights[k];
            const float *r = rows[k];
            for (std::size_t i = start; i < end; ++i)
                out[i] += w * r[i];
        }
    }
}

// Four floats, one pixel, as one vector of the processor's arithmetic (GCC's and Clang's vector
// extension: no intrinsics, so it builds wherever they do).
typedef float Pixel4 __attribute__((vector_size(16)));

Pixel4 loadPixel(const float *p)
{
    Pixel4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The horizontal filter on pixels of four floats: one multiply-add of a vector per tap. Target
// pixel x lands at x * step from `out`, which is how a mirrored row is written backwards.
QUORVANT_VECTOR_KERNEL
void filterColourRow(const float *in, const AxisTaps &taps, std::uint8_t *out, int step)
{
    const int width = static_cast<int>(taps.first.size());
    for (int x = 0; x < width; ++x) {
        const float *p = in + static_cast<std::size_t>(taps.first[x]) * 4;
        const float *w = taps.weights.data() + taps.offset[x];
        const int count = taps.count[x];
        Pixel4 sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < count; ++k)
            sum += w[k] * loadPixel(p + 4 * k);
        std::uint8_t *to = out + static_cast<std::ptrdiff_t>(x) * step;
        to[0] = toByte(sum[0]);
        to[1] = toByte(sum[1]);
        to[2] = toByte(sum[2]);
    }
}

void filterGrayRow(const float *in, const AxisTaps &taps, std::uint8_t *out, int step)
{
    const int width = static_cast<int>(taps.first.size());
    for (int x = 0; x < width; ++x) {
        const float *p = in + taps.first[x];
        const float *w = taps.weights.data() + taps.offset[x];
        float sum = 0.0f;
        for (int k = 0; k < taps.count[x]; ++k)
            sum += w[k] * p[k];
        std::uint8_t *to = out + static_cast<std::ptrdiff_t>(x) * step;
        to[0] = to[1] = to[2] = toByte(sum);
    }
}

// Where each target row goes: to the writer in batches for the orientations that keep the
// stored order of rows, else into a raster of the target, turned, written once complete.
class TargetRows
{
public:
    TargetRows(int orientation, int storedWidth, int storedHeight, PictureWriter &writer)
        : orientation_(orientation), width_(storedWidth), height_(storedHeight), writer_(writer),
          row_(static_cast<std::size_t>(storedWidth) * 3)
    {
        if (keepsRowOrder(orientation)) {
            batch_.resize(row_.size() * kTargetRowBatch);
            for (int i = 0; i < kTargetRowBatch; ++i)
                pointers_[i] = batch_.data() + row_.size() * static_cast<std::size_t>(i);
        } else {
            raster_.resize(row_.size() * static_cast<std::size_t>(storedHeight));
        }
    }

    // Room for target row y as stored, and how far apart its pixels go.
    std::uint8_t *rowStart(int &step)
    {
        step = orientation_ == 2 ? -3 : 3;
        std::uint8_t *row = keepsRowOrder(orientation_) ? pointers_[pending_] : row_.data();
        return orientation_ == 2 ? row + (static_cast<std::size_t>(width_) - 1) * 3 : row;
    }

    void rowDone(int y)
    {
        if (keepsRowOrder(orientation_)) {
            if (++pending_ == kTargetRowBatch)
                flush();
            return;
        }
        place(y);
    }

    void finish()
    {
        if (keepsRowOrder(orientation_))
            return flush();
        // Shown, the raster is height_ wide for a sideways turn.
        const bool sideways = orientation_ >= 5;
        const std::size_t stride = static_cast<std::size_t>(sideways ? height_ : width_) * 3;
        const int rows = sideways ? width_ : height_;
        const std::uint8_t *batch[kTargetRowBatch];
        for (int y = 0; y < rows; y += kTargetRowBatch) {
            const int count = std::min(kTargetRowBatch, rows - y);
            for (int i = 0; i < count; ++i)
                batch[i] = raster_.data() + stride * static_cast<std::size_t>(y + i);
            writer_.writeRows(batch, count);
        }
    }

private:
    void flush()
    {
        if (pending_ > 0)
            writer_.writeRows(pointers_, pending_);
        pending_ = 0;
    }

    // Stored pixel (x, y) is shown at (x, y), or at (y, x) for a sideways turn, counted from the
    // other end along the axes the turn mirrors (as sampleTurned reads it).
    void place(int y)
    {
        const int o = orientation_;
        const bool sideways = o >= 5;
        const bool columnsBackwards = o == 2 || o == 3 || o == 7 || o == 8;
        const bool rowsBackwards = o == 3 || o == 4 || o == 6 || o == 7;
        const int shownWidth = sideways ? height_ : width_;
        const int line = rowsBackwards ? height_ - 1 - y : y;
        for (int x = 0; x < width_; ++x) {
            const int along = columnsBackwards ? width_ - 1 - x : x;
            const int u = sideways ? line : along;
            const int v = sideways ? along : line;
            std::copy_n(row_.data() + static_cast<std::size_t>(x) * 3, 3,
                        raster_.data() + (static_cast<std::size_t>(v) * shownWidth + u) * 3);
        }
    }

    int orientation_, width_, height_;
    PictureWriter &writer_;
    std::vector<std::uint8_t> row_;
    std::vector<std::uint8_t> batch_;
    std::uint8_t *pointers_[kTargetRowBatch] = {};
    int pending_ = 0;
    std::vector<std::uint8_t> raster_;
};

// One picture's pass: decoded rows in, boxed and widened to floats, into a window of rows; each
// target row filtered down the window once its last row is in, then along itself.
class LanczosRun
{
public:
    LanczosRun(PictureRows &rows, const Plan &plan, TargetRows &target)
        : rows_(rows), plan_(plan), target_(target),
          horizontal_(lanczosTaps(plan.boxedWidth, plan.targetWidth)),
          vertical_(lanczosTaps(plan.boxedHeight, plan.targetHeight)),
          window_(static_cast<std::size_t>(std::max(vertical_.widest, 1))),
          tapRows_(window_.size()), filtered_(plan.rowFloats())
    {
        for (auto &row : window_)
            row.resize(plan.rowFloats());
        if (plan.boxX > 1 || plan.boxY > 1) {
            wide_.resize(static_cast<std::size_t>(plan.decodedWidth) * plan.channels);
            sums_.resize(plan.rowFloats());
        }
        const std::span<const std::uint8_t> palette = rows.palette();
        std::copy_n(palette.begin(), std::min<std::size_t>(palette.size(), 256), palette_);
    }

    void run()
    {
        const int batch = std::max(rows_.preferredRowBatch(), kReadBatch);
        const std::size_t stride =
            static_cast<std::size_t>(plan_.decodedWidth) * rows_.bytesPerPixel();
        std::vector<std::uint8_t> decoded(stride * static_cast<std::size_t>(batch));
        std::vector<std::uint8_t *> pointers(static_cast<std::size_t>(batch));
        for (int i = 0; i < batch; ++i)
            pointers[static_cast<std::size_t>(i)] = decoded.data() + stride * i;
        int got;
        while ((got = rows_.readRows(pointers.data(), batch)) > 0) {
            for (int i = 0; i < got; ++i)
                take(pointers[static_cast<std::size_t>(i)]);
        }
        // A decode that ended early (a codec that gave up) leaves the window short: the target
        // rows still owed take the rows that came as the picture's last.
        if (rowsInBox_ > 0)
            closeBox();
        while (nextTarget_ < plan_.targetHeight && boxedRows_ > 0)
            emitReady(/*final=*/true);
        target_.finish();
    }

private:
    void take(const std::uint8_t *row)
    {
        const bool boxed = !sums_.empty();
        if (!boxed) {
            widen(row, slot(boxedRows_));
            return push();
        }
        widen(row, wide_.data());
        const int c = plan_.channels;
        for (int x = 0; x < plan_.decodedWidth; ++x) {
            float *to = sums_.data() + static_cast<std::size_t>(x / plan_.boxX) * c;
            const float *from = wide_.data() + static_cast<std::size_t>(x) * c;
            for (int k = 0; k < c; ++k)
                to[k] += from[k];
        }
        ++rowsInBox_;
        ++decodedRows_;
        if (rowsInBox_ == plan_.boxY || decodedRows_ == plan_.decodedHeight)
            closeBox();
    }

    // Averages the box sums into the next row of the window: the last box of a row or column
    // averages what it holds.
    void closeBox()
    {
        float *to = slot(boxedRows_);
        const int c = plan_.channels;
        for (int bx = 0; bx < plan_.boxedWidth; ++bx) {
            const int columns = std::min(plan_.boxX, plan_.decodedWidth - bx * plan_.boxX);
            const float scale = 1.0f / static_cast<float>(columns * rowsInBox_);
            for (int k = 0; k < c; ++k) {
                const std::size_t i = static_cast<std::size_t>(bx) * c + k;
                to[i] = sums_[i] * scale;
                sums_[i] = 0.0f;
            }
        }
        rowsInBox_ = 0;
        push();
    }

    void push()
    {
        ++boxedRows_;
        emitReady(false);
    }

    float *slot(int boxedRow)
    {
        return window_[static_cast<std::size_t>(boxedRow) % window_.size()].data();
    }

    // Filters every target row whose window is complete.
    void emitReady(bool final)
    {
        while (nextTarget_ < plan_.targetHeight) {
            const std::size_t y = static_cast<std::size_t>(nextTarget_);
            const int first = vertical_.first[y];
            int count = vertical_.count[y];
            if (first + count > boxedRows_) {
                if (!final)
                    return;
                count = std::max(1, boxedRows_ - first);
            }
            for (int k = 0; k < count; ++k)
                tapRows_[static_cast<std::size_t>(k)] = slot(std::min(first + k, boxedRows_ - 1));
            weightedRows(tapRows_.data(), vertical_.weights.data() + vertical_.offset[y], count,
                         plan_.rowFloats(), filtered_.data());
            int step = 3;
            std::uint8_t *out = target_.rowStart(step);
            if (plan_.channels == kColourChannels)
                filterColourRow(filtered_.data(), horizontal_, out, step);
            else
                filterGrayRow(filtered_.data(), horizontal_, out, step);
            target_.rowDone(nextTarget_++);
        }
    }

    // A decoded row as floats of `channels` per pixel.
    void widen(const std::uint8_t *row, float *out) const
    {
        const int width = plan_.decodedWidth;
        switch (rows_.layout()) {
        case DecodedLayout::Rgb:
            rgbToFloats(row, width, out);
            break;
        case DecodedLayout::Gray:
            std::copy_n(row, width, out);
            break;
        case DecodedLayout::Palette:
            for (int x = 0; x < width; ++x)
                out[x] = palette_[row[x]];
            break;
        case DecodedLayout::Cmyk:
            // Adobe writes CMYK inverted: a stored value is 255 - ink, so colour = stored * K /
            // 255.
            for (int x = 0; x < width; ++x) {
                const std::uint8_t *p = row + 4 * static_cast<std::size_t>(x);
                const float k = p[3] / 255.0f;
                out[4 * x + 0] = p[0] * k;
                out[4 * x + 1] = p[1] * k;
                out[4 * x + 2] = p[2] * k;
                out[4 * x + 3] = 0.0f;
            }
            break;
        }
    }

    PictureRows &rows_;
    const Plan &plan_;
    TargetRows &target_;
    AxisTaps horizontal_;
    AxisTaps vertical_;
    std::vector<std::vector<float>> window_; // the last rows in, the one for row r at r % size
    std::vector<const float *> tapRows_;
    std::vector<float> filtered_;
    std::vector<float> wide_; // a decoded row as floats, before its boxes are summed
    std::vector<float> sums_;
    std::uint8_t palette_[256] = {};
    int decodedRows_ = 0;
    int rowsInBox_ = 0;
    int boxedRows_ = 0;
    int nextTarget_ = 0;
};

bool isGray(DecodedLayout layout)
{
    return layout == DecodedLayout::Gray || layout == DecodedLayout::Palette;
}

class LanczosScaler final : public Scaler
{
public:
    ScalerNeeds needsFor(PixelSize stored, int orientation, PixelSize target) const override
    {
        const bool sideways = orientation >= 5 && orientation <= 8;
        const int width = sideways ? target.height : target.width;
        const int height = sideways ? target.width : target.height;
        const int denom =
            std::min(dctShrinkFor(stored.width, width), dctShrinkFor(stored.height, height));
        // Colour, as the larger of the two.
        const Plan plan(dctScaledSize(stored.width, denom), dctScaledSize(stored.height, denom),
                        kColourChannels, width, height);
        return {.rows = {.scaleDenom = denom, .exactGray = true},
                .memory = plan.memory(!keepsRowOrder(orientation), kReadBatch)};
    }

    void scale(PictureRows &rows, int orientation, PixelSize target,
               PictureWriter &writer) const override
    {
        const bool sideways = orientation >= 5 && orientation <= 8;
        const int width = sideways ? target.height : target.width;
        const int height = sideways ? target.width : target.height;
        const Plan plan(rows.outputWidth(), rows.outputHeight(),
                        isGray(rows.layout()) ? 1 : kColourChannels, width, height);
        TargetRows out(orientation, width, height, writer);
        LanczosRun(rows, plan, out).run();
    }
};

} // namespace

const Scaler &lanczosScaler()
{
    static const LanczosScaler scaler;
    return scaler;
}

} // namespace quorvant
