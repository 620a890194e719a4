// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What a coded picture of a HEIF (HEVC or AV1) tells of itself in its configuration and its data:
// the size its decoder allocates, whatever its item claims, and how many pictures it holds.

#include <cstdint>
#include <span>
#include <vector>

namespace quorvant {

struct FileRange
{
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

struct CodedPictureFacts
{
    // The largest of the sizes its parameter sets (sequence headers) give; 0 x 0 without any.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The pictures its data begins.
    int pictures = 0;
};

enum class HeifCodec { Hevc, Av1 };

// `config` is the body of the picture's "hvcC" or "av1C" box; its data lies at `data` in the
// file open at `fd`, and is read as its decoder reads it, so that a parameter set in the data
// counts as one in the configuration does. Throws Error("HEIF error: ...") for a parameter set
// that ends before the size it carries; data that ends early is scanned as far as it goes.
CodedPictureFacts scanCodedPicture(HeifCodec codec, std::span<const std::uint8_t> config, int fd,
                                   std::vector<FileRange> data);

} // namespace quorvant
