// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the readers of formats other than JPEG share: their budget, their stop, their warnings,
// and how a picture with transparency or Exif becomes what the writer takes.

#include "jpeg_header_segments.h"
#include "picture_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvant {

class MemoryBudget;

// Throws StopRequested once the stop token asks.
void throwIfStopped(const DecodeControl &control);

// The size of a picture's pixels at `bytesPerPixel`, saturating on sizes from hostile headers;
// refuses with "Out of system resources" pictures no real photo comes near (a header claiming
// a billion pixels) before anything is reserved or allocated.
std::size_t pictureBytes(long long width, long long height, int bytesPerPixel);

// Bytes taken from a decode budget, given back when it goes. Taking more adds to what is held.
class BudgetHold
{
public:
    explicit BudgetHold(const DecodeControl &control);
    ~BudgetHold();
    BudgetHold(const BudgetHold &) = delete;
    BudgetHold &operator=(const BudgetHold &) = delete;

    // Waits for room; throws "Out of system resources" at once when the whole budget is too
    // small for all the hold would have, StopRequested when the stop asks while waiting.
    void take(std::size_t bytes);
    std::size_t held() const { return held_; }

private:
    MemoryBudget &budget_;
    std::stop_token stop_;
    std::size_t held_ = 0;
};

// What a reader recovered from: the first warning is kept for warning(), or fails the picture
// with the same words when the control makes warnings fatal.
class ReaderWarnings
{
public:
    ReaderWarnings(const DecodeControl &control, std::string prefix)
        : fatal_(control.warningsFatal), prefix_(std::move(prefix))
    {
    }
    void add(const std::string &text);
    // What the user should know though nothing is damaged (an animation of which one frame is
    // taken): kept, never fatal.
    void note(const std::string &text);
    const std::string &first() const { return first_; }

private:
    bool fatal_;
    std::string prefix_;
    std::string first_;
};

// JPEG has no transparency: each pixel of `rgba` is laid over white into `rgb`.
void compositeOverWhite(const std::uint8_t *rgba, std::uint8_t *rgb, std::size_t pixels);

// An Exif block as another container holds it (the TIFF structure, with or without the
// "Exif\0\0" that JPEG puts before it), fed to the segments' reader as a JPEG's Exif segment:
// its orientation, and the block kept when the segments keep metadata (HeaderSegments::takeExif).
void takeExifBlock(HeaderSegments &segments, std::span<const std::uint8_t> block);

// Sets the orientation in IFD0 of an Exif block (the TIFF structure) to 1, where it has one: for
// a picture whose pixels come turned by other means, so that a kept block does not turn them
// again.
void clearExifOrientation(std::vector<std::uint8_t> &tiff);

// A reader whose library decodes the whole picture at once: the decoded RGB rows are held and
// handed out from memory. Subclasses fill facts_, iccProfile_, metadata_ and, in start(),
// pixels_ (outputWidth() x outputHeight() x 3 bytes, top to bottom).
class HeldPictureReader : public PictureReader
{
public:
    explicit HeldPictureReader(const DecodeControl &control, std::string warningPrefix)
        : control_(control), hold_(control), warnings_(control, std::move(warningPrefix))
    {
    }

    const PictureFacts &facts() const override { return facts_; }
    std::vector<std::uint8_t> takeIccProfile() override;
    MetadataBlocks takeMetadata() override;
    void finish() override {}
    std::string warning() const override { return warnings_.first(); }

    int outputWidth() const override { return width_; }
    int outputHeight() const override { return height_; }
    DecodedLayout layout() const override { return DecodedLayout::Rgb; }
    int bytesPerPixel() const override { return 3; }
    std::span<const std::uint8_t> palette() const override { return {}; }
    int readRows(std::uint8_t *const *rows, int rowCount) override;
    int preferredRowBatch() const override { return 16; }

protected:
    DecodeControl control_;
    BudgetHold hold_;
    ReaderWarnings warnings_;
    PictureFacts facts_;
    std::vector<std::uint8_t> iccProfile_;
    MetadataBlocks metadata_;
    // Set by start(): the rows handed out.
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;

private:
    int nextRow_ = 0;
};

} // namespace quorvant
