#include "picture.h"

#include "resize/error.h"
#include "resize/nearest.h"
#include "resize/source_file.h"

#include <algorithm>
#include <new>
#include <utility>

namespace quorvant {

namespace {

// Target rows go straight into the box's raster; the rows done so far are the rows shown.
class RasterSink final : public TargetRowSink
{
public:
    explicit RasterSink(BoxPixels &pixels) : pixels_(pixels) {}

    std::uint8_t *nextRow() override
    {
        return pixels_.rgb.data() +
               static_cast<std::size_t>(pixels_.rowsShown) * pixels_.bytesPerLine();
    }
    void rowDone() override { ++pixels_.rowsShown; }

private:
    BoxPixels &pixels_;
};

// The fitted rectangle of a picture in a box, with black pixels and no row shown yet.
BoxPixels blankPixels(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight)
{
    BoxPixels pixels;
    if (pictureWidth == 0 || pictureHeight == 0)
        return pixels; // nothing to draw, anywhere in the box
    pixels.rect = proportionalFit(pictureWidth, pictureHeight, boxWidth, boxHeight);
    if (!pixels.isEmpty())
        pixels.rgb.assign(static_cast<std::size_t>(pixels.bytesPerLine()) * pixels.rect.height, 0);
    return pixels;
}

} // namespace

Picture::Picture(std::string path, const JpegHeader &header)
    : path_(std::move(path)), width_(header.width), height_(header.height)
{
}

const BoxPixels &Picture::pixelsForBox(int boxWidth, int boxHeight)
{
    boxWidth = std::max(boxWidth, 0);
    boxHeight = std::max(boxHeight, 0);
    if (path_.empty())
        return pixels_;
    const bool sameBox = boxWidth == boxWidth_ && boxHeight == boxHeight_;
    if (!decoded_)
        decodeInto(boxWidth, boxHeight);
    else if (!sameBox && failed_)
        resampleInto(boxWidth, boxHeight); // a failed picture is never decoded again
    else if (!sameBox)
        decodeInto(boxWidth, boxHeight);
    return pixels_;
}

std::optional<std::string> Picture::takeDecodeError()
{
    return std::exchange(decodeError_, std::nullopt);
}

void Picture::decodeInto(int boxWidth, int boxHeight)
{
    decoded_ = true;
    boxWidth_ = boxWidth;
    boxHeight_ = boxHeight;
    pixels_ = {};
    // The file is read again: a loaded picture keeps only what its header said. What the file
    // holds now is what is shown, and its size becomes the picture's.
    std::optional<SourceFile> source;
    std::optional<JpegDecoder> decoder;
    try {
        source.emplace(path_);
        // An empty file was loaded without a header; the codec refuses it here.
        decoder.emplace(*source);
        decoder->start();
        width_ = decoder->header().width;
        height_ = decoder->header().height;
        pixels_ = blankPixels(width_, height_, boxWidth, boxHeight);
        RasterSink sink(pixels_);
        if (pixels_.isEmpty())
            streamNearest(*decoder, 0, 0, sink); // nothing to draw, but every row is checked
        else
            streamNearest(*decoder, pixels_.rect.width, pixels_.rect.height, sink);
        decoder->finish();
    } catch (const Error &error) {
        fail(error.what(), decoder && decoder->rowsRead() > 0);
    } catch (const std::bad_alloc &) {
        fail("Out of system resources", decoder && decoder->rowsRead() > 0);
    }
}

void Picture::fail(const std::string &message, bool rowsDecoded)
{
    failed_ = true;
    decodeError_ = message;
    // Without a single decoded row there is no raster: the picture has no size any more.
    if (!rowsDecoded) {
        width_ = 0;
        height_ = 0;
        pixels_ = {};
    }
}

void Picture::resampleInto(int boxWidth, int boxHeight)
{
    const BoxPixels kept = std::move(pixels_);
    boxWidth_ = boxWidth;
    boxHeight_ = boxHeight;
    pixels_ = blankPixels(width_, height_, boxWidth, boxHeight);
    if (pixels_.isEmpty() || kept.isEmpty())
        return;
    const std::vector<int> rows = nearestIndices(kept.rect.height, pixels_.rect.height);
    const std::vector<int> columns = nearestIndices(kept.rect.width, pixels_.rect.width);
    for (int row : rows) {
        if (row >= kept.rowsShown)
            break;
        const std::uint8_t *from =
            kept.rgb.data() + static_cast<std::size_t>(row) * kept.bytesPerLine();
        std::uint8_t *to = pixels_.rgb.data() +
                           static_cast<std::size_t>(pixels_.rowsShown) * pixels_.bytesPerLine();
        for (int column : columns) {
            std::copy_n(from + static_cast<std::size_t>(column) * 3, 3, to);
            to += 3;
        }
        ++pixels_.rowsShown;
    }
}

} // namespace quorvant
