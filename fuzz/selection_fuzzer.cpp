// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target: arbitrary bytes as a picture file the user picked, through the picture
// loader and the drawing into a box, then into a second box. The first two bytes choose the
// box; the rest is the file.

#include "base/error.h"
#include "pictures/box_decode.h"
#include "pictures/picture.h"
#include "selection/picture_loader.h"

#include "scratch_folder.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

const std::string &picturePath()
{
    static const std::string path = std::string(quorvant::fuzz::scratchFolder()) + "/picture.jpg";
    return path;
}

void writePicture(const std::uint8_t *data, std::size_t size)
{
    const int fd = ::open(picturePath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        std::abort();
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            std::abort();
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    ::close(fd);
}

void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "selection_fuzzer: %s\n", what);
        std::abort();
    }
}

// What the window relies on when it wraps the pixels in an image and paints them. `failed`
// tells whether a decode of this picture has failed so far.
void checkPixels(quorvant::Picture &picture, int boxWidth, int boxHeight, bool &failed)
{
    if (picture.needsDecode(boxWidth, boxHeight)) {
        if (std::optional<quorvant::BoxDecode> decode =
                quorvant::decodeForBox(picture.request(boxWidth, boxHeight, false))) {
            failed = decode->error.has_value() || failed;
            picture.accept(std::move(*decode));
        }
    }
    const quorvant::BoxPixels &pixels = picture.currentPixels(boxWidth, boxHeight);
    const quorvant::FitRect &r = pixels.rect;
    check(r.width >= 0 && r.height >= 0, "negative size");
    check(r.left >= 0 && r.top >= 0 && r.left + r.width <= boxWidth &&
              r.top + r.height <= boxHeight,
          "rectangle outside the box");
    check(pixels.rgb.size() == static_cast<std::size_t>(pixels.bytesPerLine()) * r.height,
          "pixels do not fill the rectangle");
    check(pixels.rowsShown >= 0 && pixels.rowsShown <= r.height, "rows shown out of range");
    check(failed || pixels.isEmpty() || pixels.rowsShown == r.height,
          "rows missing without an error");
    check((picture.width() == 0) == (picture.height() == 0), "a picture with one side only");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int boxWidth = data[0];
    const int boxHeight = data[1];
    writePicture(data + 2, size - 2);
    try {
        quorvant::Picture picture = quorvant::loadPicture(picturePath());
        bool failed = false;
        checkPixels(picture, boxWidth, boxHeight, failed);
        checkPixels(picture, boxWidth, boxHeight, failed);
        // Another box: decoded again after a good decode, sampled from the kept rows otherwise.
        checkPixels(picture, boxHeight + 1, boxWidth + 1, failed);
    } catch (const quorvant::Error &) {
        // Refusals of the loader must come as our one error type; anything else is a finding.
    }
    return 0;
}
