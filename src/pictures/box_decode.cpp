// SPDX-License-Identifier: GPL-3.0-or-later
#include "box_decode.h"

#include "base/error.h"
#include "resize/jpeg_codec.h"
#include "resize/nearest.h"
#include "resize/picture_formats.h"
#include "resize/picture_reader.h"
#include "resize/source_file.h"

#include <algorithm>
#include <new>

namespace quorvant {

namespace {

void stopIfAsked(const BoxDecodeControl &control)
{
    if (control.stop.stop_requested() || (control.stopRequested && control.stopRequested()))
        throw StopRequested(); // as the codec ends a decode that is no longer wanted
}

// Target rows go straight into the box's raster. A second pass (the complete picture after a
// first look) writes over the first from the top: where it fails, the first look stays below.
class RasterSink final : public TargetRowSink
{
public:
    RasterSink(BoxPixels &pixels, const BoxDecodeControl &control)
        : pixels_(pixels), control_(control)
    {
    }

    std::uint8_t *nextRow() override
    {
        return pixels_.rgb.data() + static_cast<std::size_t>(written_) * pixels_.bytesPerLine();
    }
    void rowDone() override
    {
        ++written_;
        if (written_ > pixels_.rowsShown)
            pixels_.rowsShown = written_;
    }
    void batchDecoded() override { stopIfAsked(control_); }

private:
    BoxPixels &pixels_;
    const BoxDecodeControl &control_;
    int written_ = 0;
};

// Hands out every remaining row of the current pass, sampled into the box as the picture is
// shown (turned by its orientation).
void samplePass(PictureRows &decoder, int orientation, BoxPixels &pixels,
                const BoxDecodeControl &control)
{
    // With nothing to draw every row is still decoded: its faults are the picture's.
    if (keepsRowOrder(orientation)) {
        RasterSink sink(pixels, control);
        streamNearest(decoder, pixels.rect.width, pixels.rect.height, sink, orientation == 2);
        return;
    }
    // A turned picture is not filled from the top down: once any of it is decoded, the whole
    // box is what there is to show, black where nothing came yet.
    sampleTurned(decoder, orientation, pixels.rect.width, pixels.rect.height, pixels.rgb.data(),
                 [&pixels, &control] {
                     stopIfAsked(control);
                     pixels.rowsShown = pixels.rect.height;
                 });
}

// Reads scans until every component has its DC coefficients (when `dcWillDo`) or to the end.
void readScans(JpegDecoder &decoder, bool dcWillDo, const BoxDecodeControl &control)
{
    for (;;) {
        stopIfAsked(control);
        if (dcWillDo && decoder.hasEveryDcScan())
            return;
        if (decoder.readInput() == JpegDecoder::InputStep::End)
            return;
    }
}

// Buffered-image mode: one output pass from the first scans, and another from the whole file
// when the first is not enough or is only a first look. Returns false when it stopped early.
bool decodeInPasses(JpegDecoder &decoder, BoxDecode &out, bool firstScansWillDo,
                    bool firstLookWanted, const BoxDecodeControl &control, bool &firstLookMade)
{
    const bool wantFirstLook = firstScansWillDo || firstLookWanted;
    readScans(decoder, wantFirstLook, control);
    if (decoder.inputComplete() || !wantFirstLook) {
        decoder.startPass();
        samplePass(decoder, decoder.header().orientation, out.pixels, control);
        decoder.finishPass();
        return true;
    }
    decoder.startPass();
    samplePass(decoder, decoder.header().orientation, out.pixels, control);
    firstLookMade = true;
    if (firstScansWillDo)
        return false; // the codec is dropped half way: what follows is never read
    BoxDecode firstLook = out;
    firstLook.complete = false;
    control.firstLook(std::move(firstLook));
    decoder.finishPass();
    readScans(decoder, false, control);
    decoder.startPass();
    samplePass(decoder, decoder.header().orientation, out.pixels, control);
    decoder.finishPass();
    return true;
}

// A picture of another format than JPEG: its reader decodes it (at a reduced size where the
// format offers one), and it is sampled into the box as it comes.
std::optional<BoxDecode> decodeOtherFormat(const SourceFile &source, BoxDecode out,
                                           const BoxDecodeControl &control)
{
    int rowsRead = 0;
    try {
        // The box's longer side both ways: enough whichever way the picture is turned.
        const int side = std::max(out.boxWidth, out.boxHeight);
        const std::unique_ptr<PictureReader> reader =
            openPictureForBox(source, DecodeControl{.stop = control.stop}, side, side);
        const PictureFacts &facts = reader->facts();
        out.width = facts.displayedWidth();
        out.height = facts.displayedHeight();
        out.pixels = blankPixels(out.width, out.height, out.boxWidth, out.boxHeight);
        reader->start(0);
        rowsRead = 1;
        samplePass(*reader, facts.orientation, out.pixels, control);
        reader->finish();
    } catch (const StopRequested &) {
        return std::nullopt;
    } catch (const Error &error) {
        out.error = error.what();
    } catch (const std::bad_alloc &) {
        out.error = kOutOfResourcesMessage;
    }
    if (out.error && rowsRead == 0) {
        out.width = 0;
        out.height = 0;
        out.pixels = {};
    }
    return out;
}

} // namespace

BoxPixels blankPixels(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight)
{
    BoxPixels pixels;
    if (pictureWidth == 0 || pictureHeight == 0)
        return pixels;
    pixels.rect = proportionalFit(pictureWidth, pictureHeight, boxWidth, boxHeight);
    if (!pixels.isEmpty())
        pixels.rgb.assign(static_cast<std::size_t>(pixels.bytesPerLine()) * pixels.rect.height, 0);
    return pixels;
}

int scaleDenomFor(int width, int height, const FitRect &rect)
{
    for (int denom : {8, 4, 2}) {
        // The codec's output size: the picture's, divided and rounded up.
        const long long scaledWidth = (static_cast<long long>(width) + denom - 1) / denom;
        const long long scaledHeight = (static_cast<long long>(height) + denom - 1) / denom;
        if (scaledWidth >= rect.width && scaledHeight >= rect.height)
            return denom;
    }
    return 1;
}

std::optional<BoxDecode> decodeForBox(const BoxRequest &request, const BoxDecodeControl &control)
{
    BoxDecode out;
    out.boxWidth = std::max(request.boxWidth, 0);
    out.boxHeight = std::max(request.boxHeight, 0);
    std::optional<SourceFile> source;
    std::optional<JpegDecoder> decoder;
    bool firstLookMade = false;
    const auto fail = [&](const std::string &message) {
        out.error = message;
        // Without a single decoded row there is no raster: the picture has no size any more.
        if (!firstLookMade && !(decoder && decoder->rowsRead() > 0)) {
            out.width = 0;
            out.height = 0;
            out.pixels = {};
        }
    };
    try {
        stopIfAsked(control);
        source.emplace(request.path);
        if (!source->empty() && !formatOf(*source).displayDecodesAsJpeg)
            return decodeOtherFormat(*source, out, control);
        // An empty file was loaded without a header; the codec refuses it here.
        decoder.emplace(*source, DecodeControl{.stop = control.stop});
        // The picture as it is shown: a sideways orientation swaps its sides.
        out.width = decoder->header().displayedWidth();
        out.height = decoder->header().displayedHeight();
        out.pixels = blankPixels(out.width, out.height, out.boxWidth, out.boxHeight);
        const int denom = scaleDenomFor(out.width, out.height, out.pixels.rect);
        // Only at 1/8 of the size do the DC coefficients alone make the picture.
        const bool firstScansWillDo = request.thumbnail && denom == 8;
        const bool firstLookWanted = !request.thumbnail && control.firstLook;
        decoder->start(DecodeOptions{
            .scaleDenom = denom, .bufferedImage = true, .blockSmoothing = !firstScansWillDo});
        if (decoder->buffered()) {
            if (!decodeInPasses(*decoder, out, firstScansWillDo, firstLookWanted, control,
                                firstLookMade))
                return out;
        } else {
            samplePass(*decoder, decoder->header().orientation, out.pixels, control);
        }
        decoder->finish();
    } catch (const StopRequested &) {
        return std::nullopt;
    } catch (const Error &error) {
        fail(error.what());
    } catch (const std::bad_alloc &) {
        fail(kOutOfResourcesMessage);
    }
    return out;
}

} // namespace quorvant
