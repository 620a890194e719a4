// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes given to one reader straight away (PNG, WebP or HEIF, as
// QUORVANT_FUZZ_READER names it), past the table that would send anything unrecognised to the
// JPEG reader: its header, blocks and every row. The first byte chooses what the control asks
// (metadata, orientation, strictness) and the size of the rows asked for; the rest is the file. A
// small budget keeps each input cheap and finds readers that allocate before they reserve.

#include "base/error.h"
#include "resize/heif_reader.h"
#include "resize/memory_budget.h"
#include "resize/png_reader.h"
#include "resize/source_file.h"
#include "resize/webp_reader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBudget = 64 << 20;

std::unique_ptr<quorvant::PictureReader> open(const quorvant::SourceFile &source,
                                              const quorvant::DecodeControl &control)
{
    return quorvant::QUORVANT_FUZZ_READER(source, control);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int fd = ::memfd_create("source", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    for (std::size_t written = 0; written < size - 1;) {
        const ssize_t n = ::write(fd, data + 1 + written, size - 1 - written);
        if (n <= 0)
            std::abort();
        written += static_cast<std::size_t>(n);
    }
    static quorvant::MemoryBudget budget(kBudget);
    try {
        const quorvant::SourceFile source("/proc/self/fd/" + std::to_string(fd));
        const quorvant::DecodeControl control{.budget = &budget,
                                              .warningsFatal = (data[0] & 1) != 0,
                                              .ignoreOrientation = (data[0] & 2) != 0,
                                              .keepColourProfile = (data[0] & 4) != 0,
                                              .keepMetadata = (data[0] & 8) != 0};
        const auto reader = open(source, control);
        reader->takeIccProfile();
        reader->takeMetadata();
        // Bits 4 and 5: rows asked for at 1/2, 1/4 or 1/8, as the smooth scaler asks.
        reader->startFor(0, {.scaleDenom = 1 << ((data[0] >> 4) & 3)});
        const std::size_t stride =
            static_cast<std::size_t>(reader->outputWidth()) * reader->bytesPerPixel();
        const int batch = reader->preferredRowBatch();
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(batch));
        std::vector<std::uint8_t *> pointers;
        for (int i = 0; i < batch; ++i)
            pointers.push_back(rows.data() + stride * static_cast<std::size_t>(i));
        int total = 0;
        for (int n; (n = reader->readRows(pointers.data(), batch)) > 0;)
            total += n;
        if (total != reader->outputHeight())
            std::abort(); // every row the reader promised must come
        reader->finish();
    } catch (const quorvant::Error &) {
        // Every refusal must come as our one error type; anything else escapes and is a finding.
    }
    ::close(fd);
    if (budget.inUse() != 0)
        std::abort(); // what a reader reserved goes back with it
    return 0;
}
