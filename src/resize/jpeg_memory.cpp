// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg_memory.h"

#include "codec_context.h"

namespace quorvant {

std::size_t roundUp(std::size_t value, std::size_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

std::size_t memorySum(std::initializer_list<std::size_t> parts)
{
    std::size_t total = 0;
    for (std::size_t part : parts)
        total = saturatingSum(total, part);
    return total;
}

// The most the codec allocates from jpeg_start_decompress on, for the output settings chosen:
// the whole-image coefficient arrays of a multiple-scan file (exact), and rows as wide as the
// picture for the main buffer with its context rows, upsampling, colour conversion and
// quantisation (bounded generously).
std::size_t decoderCodecMemory(const jpeg_decompress_struct &ci, bool multipleScans)
{
    const std::size_t maxV = static_cast<std::size_t>(ci.max_v_samp_factor);
    // Buffered-image mode keeps the coefficients of a single-scan file too.
    const bool wholeImage = ci.buffered_image || multipleScans;
    std::size_t total = kCodecTables;
    for (int c = 0; c < ci.num_components; ++c) {
        const jpeg_component_info &comp = ci.comp_info[c];
        const std::size_t h = static_cast<std::size_t>(comp.h_samp_factor);
        const std::size_t v = static_cast<std::size_t>(comp.v_samp_factor);
        const std::size_t rowSamples = static_cast<std::size_t>(comp.width_in_blocks) * DCTSIZE;
        total = memorySum({total, rowsBytes(10 * v + maxV + 2, rowSamples)});
        if (wholeImage) {
            const std::size_t blocks = roundUp(comp.width_in_blocks, h);
            const std::size_t rows = roundUp(comp.height_in_blocks, v);
            total = memorySum({total, rowsBytes(rows, saturatingProduct(blocks, sizeof(JBLOCK)))});
        }
    }
    const std::size_t outputRow =
        saturatingProduct(ci.output_width + 64, static_cast<std::size_t>(ci.num_components));
    return memorySum({total, rowsBytes(2 * (maxV + 2), outputRow)});
}

// The codec's part of an encode: with progression, the whole-image coefficient arrays of the
// three components (luma sampled 2x2, chroma 1x1); always, the preprocessing and main buffers.
std::size_t encoderCodecMemory(std::size_t width, std::size_t height, bool progressive)
{
    const std::size_t lumaBlocks = (width + 7) / 8, lumaRows = (height + 7) / 8;
    const std::size_t chromaBlocks = (width + 15) / 16, chromaRows = (height + 15) / 16;
    std::size_t total =
        memorySum({kCodecTables, 3 * rowsBytes(2, 2 * chromaBlocks * DCTSIZE),
                   rowsBytes(16, lumaBlocks * DCTSIZE), 2 * rowsBytes(8, chromaBlocks * DCTSIZE)});
    if (progressive) {
        total = memorySum(
            {total, rowsBytes(roundUp(lumaRows, 2), roundUp(lumaBlocks, 2) * sizeof(JBLOCK)),
             2 * rowsBytes(chromaRows, chromaBlocks * sizeof(JBLOCK))});
    }
    return total;
}

} // namespace quorvant
