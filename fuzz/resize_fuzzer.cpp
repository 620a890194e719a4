// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a source photo, through the whole decode-and-resize path.
// The first two bytes choose a small target size and which metadata the output keeps (so the
// file's Exif, XMP and IPTC are read and rewritten too); the rest is the file.

#include "base/error.h"
#include "resize/output_file.h"
#include "resize/resize_image.h"
#include "scratch_folder.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace {

std::string outputFolder()
{
    return quorvant::fuzz::scratchFolder();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto target = quorvant::TargetRule::exact(1 + data[0] % 97, 1 + data[1] % 61);
    const int fd = ::memfd_create("source.jpg", MFD_CLOEXEC);
    if (fd < 0)
        std::abort();
    std::size_t written = 0;
    while (written < size - 2) {
        const ssize_t n = ::write(fd, data + 2 + written, size - 2 - written);
        if (n <= 0)
            std::abort();
        written += static_cast<std::size_t>(n);
    }
    try {
        // Not published: the unnamed output goes with the object.
        quorvant::ResizeSettings options;
        options.metadata = static_cast<quorvant::MetadataToKeep>(data[1] % 3);
        quorvant::resizeToPendingFile("/proc/self/fd/" + std::to_string(fd),
                                      outputFolder() + "/out.jpg", target, options);
    } catch (const quorvant::Error &) {
        // Every refusal must come as our one error type; anything else escapes and is a finding.
    }
    ::close(fd);
    return 0;
}
