#include "resize_image.h"

#include "error.h"
#include "nearest.h"
#include "output_file.h"
#include "parse_integer.h"
#include "source_file.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace quorvant {

namespace {

// No target raster of more pixels than this could be made; the window never asks for more than
// 5000 x 5000, but the engine takes any text.
constexpr long long kMaxTargetPixels = 1'000'000'000LL;
// Target rows handed to the encoder per call.
constexpr int kTargetRowBatch = 16;

// Width first, then height, each refused as soon as it is read.
std::pair<int, int> readTargetSize(const TargetTexts &texts)
{
    const int width = ParseInteger(texts.width);
    if (width <= 0)
        throw Error(std::string(kTooSmallMessage));
    const int height = ParseInteger(texts.height);
    if (height <= 0)
        throw Error(std::string(kTooSmallMessage));
    if (static_cast<long long>(width) * height > kMaxTargetPixels)
        throw Error("Out of system resources");
    return {width, height};
}

// Decodes every source row in order and hands the target rows that sample it to the encoder.
// Only a batch of decoded rows and a batch of target rows are held at any time.
void streamResize(JpegDecoder &decoder, JpegEncoder &encoder, int targetWidth, int targetHeight)
{
    const JpegHeader &header = decoder.header();
    const RowSampler sampler(decoder.layout(), decoder.palette(), header.width, targetWidth);
    const std::vector<int> sourceRowOf = nearestIndices(header.height, targetHeight);

    const int sourceBatch = std::max(decoder.preferredRowBatch(), 8);
    const std::size_t sourceStride =
        static_cast<std::size_t>(header.width) * static_cast<std::size_t>(decoder.bytesPerPixel());
    std::vector<std::uint8_t> sourceRows(sourceStride * static_cast<std::size_t>(sourceBatch));
    std::vector<std::uint8_t *> sourcePointers(static_cast<std::size_t>(sourceBatch));
    for (int i = 0; i < sourceBatch; ++i)
        sourcePointers[static_cast<std::size_t>(i)] = sourceRows.data() + sourceStride * i;

    const std::size_t targetStride = static_cast<std::size_t>(targetWidth) * 3;
    std::vector<std::uint8_t> targetRows(targetStride * kTargetRowBatch);
    std::vector<std::uint8_t *> targetPointers(kTargetRowBatch);
    for (int i = 0; i < kTargetRowBatch; ++i)
        targetPointers[static_cast<std::size_t>(i)] = targetRows.data() + targetStride * i;

    int pending = 0;
    auto flush = [&] {
        encoder.writeRows(targetPointers.data(), pending);
        pending = 0;
    };
    int nextTarget = 0;
    int sourceRow = 0;
    while (nextTarget < targetHeight) {
        const int got = decoder.readRows(sourcePointers.data(), sourceBatch);
        if (got == 0)
            break;
        for (int i = 0; i < got; ++i, ++sourceRow) {
            const std::uint8_t *row = sourcePointers[static_cast<std::size_t>(i)];
            const std::uint8_t *sampled = nullptr;
            while (nextTarget < targetHeight &&
                   sourceRowOf[static_cast<std::size_t>(nextTarget)] == sourceRow) {
                std::uint8_t *target = targetPointers[static_cast<std::size_t>(pending)];
                if (sampled)
                    std::copy_n(sampled, targetStride, target); // an enlarged row repeats
                else
                    sampler.sample(row, target);
                sampled = target;
                ++nextTarget;
                // A flush leaves the slots' contents alone, so `sampled` stays valid: the next
                // row written goes to another slot.
                if (++pending == kTargetRowBatch)
                    flush();
            }
        }
    }
    if (pending > 0)
        flush();
    // Rows below the last one sampled still have to be read before the codec can finish.
    while (decoder.readRows(sourcePointers.data(), sourceBatch) > 0) {
    }
}

} // namespace

OutputFile ResizeToPendingFile(const std::string &source, const std::string &output,
                               const TargetSizeFor &targetSize)
{
    FileBytes bytes = ReadWholeFile(source);
    // An empty file loads without a header; the codec refuses it when it comes to decoding.
    std::optional<JpegDecoder> decoder;
    if (bytes.size() > 0)
        decoder.emplace(bytes.bytes());
    const JpegHeader header = decoder ? decoder->header() : JpegHeader{};

    const auto [width, height] = readTargetSize(targetSize(header));

    if (!decoder)
        decoder.emplace(bytes.bytes());
    decoder->start();
    // A progressive source has been read whole into the codec's coefficients by now; its
    // compressed bytes would only add to the peak memory while the output is encoded.
    if (decoder->inputComplete())
        bytes.release();

    OutputFile file(output);
    JpegEncoder encoder(file.fd(), width, height, header.multipleScans);
    streamResize(*decoder, encoder, width, height);
    decoder->finish();
    encoder.finish();
    file.sync();
    return file;
}

void ResizeImage(const std::string &source, const std::string &output,
                 const TargetSizeFor &targetSize)
{
    ResizeToPendingFile(source, output, targetSize).publish();
}

void ResizeImage(const std::string &source, const std::string &output, std::string_view widthText,
                 std::string_view heightText)
{
    const TargetTexts texts{std::string(widthText), std::string(heightText)};
    ResizeImage(source, output, [&texts](const JpegHeader &) { return texts; });
}

} // namespace quorvant
