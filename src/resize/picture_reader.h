// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "jpeg_codec.h"
#include "metadata_blocks.h"
#include "picture_rows.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quorvant {

class SourceFile;

// Pictures above this many pixels are refused by every reader before anything is allocated: no
// real photo comes near it, and a hostile header claiming 65500 x 65500 must not send us
// decoding filler.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
inline constexpr long long kMaxSourcePixels = 4'000'000LL;
#else
inline constexpr long long kMaxSourcePixels = 1'000'000'000LL;
#endif

// What a picture file tells before any pixel is decoded.
struct PictureFacts
{
    // As stored.
    int width = 0;
    int height = 0;
    // The Exif orientation it is shown with, 1 to 8; 1 when the reader was asked to take it as
    // stored.
    int orientation = 1;
    // The output is progressive exactly when this holds (a JPEG of several scans).
    bool progressive = false;

    // The size of the picture as it is shown, which every size rule starts from.
    int displayedWidth() const { return orientation >= 5 ? height : width; }
    int displayedHeight() const { return orientation >= 5 ? width : height; }
};

// One picture file being read: its facts and blocks first, then, once started, its rows. Every
// reader takes its memory from the budget of its DecodeControl (a picture that could never fit
// fails with "Out of system resources" before anything large is allocated), stops within
// milliseconds when its stop token asks, and throws Error with the message for the user.
class PictureReader : public PictureRows
{
public:
    virtual const PictureFacts &facts() const = 0;
    // The colour profile (ICC), handed over once; empty when there is none or none was asked for.
    virtual std::vector<std::uint8_t> takeIccProfile() = 0;
    // The Exif, XMP and IPTC blocks, handed over once; none unless asked for.
    virtual MetadataBlocks takeMetadata() = 0;
    // Starts decoding at full size, with `alongside` bytes of the budget taken beside the
    // decode's own for the caller (a scaler's and a writer's).
    virtual void start(std::size_t alongside) = 0;
    // The same with the rows as a scaler wishes them; a reader that cannot grant the wish starts
    // as start() does.
    virtual void startFor(std::size_t alongside, const RowRequest &) { start(alongside); }
    // Ends a decode whose rows were all read.
    virtual void finish() = 0;
    // What the decoder made up or skipped, in its own words; empty for a sound picture.
    virtual std::string warning() const = 0;
};

// Opens the reader for `source`, chosen by what its first bytes are (never by its name): the
// reader of the format that recognises them (formatOf, picture_formats.h), or the JPEG reader,
// whose refusal names what is wrong with anything that is no picture.
std::unique_ptr<PictureReader> openPicture(const SourceFile &source, const DecodeControl &control);
// For a picture drawn into a box of boxWidth x boxHeight pixels: the same reader, but one whose
// rows may be of a smaller picture that still fills the box (a HEIF's thumbnail, WebP's scaled
// decoding); its facts stay the picture's own.
std::unique_ptr<PictureReader> openPictureForBox(const SourceFile &source,
                                                 const DecodeControl &control, int boxWidth,
                                                 int boxHeight);

// Bytes from a file's start that tell its format.
inline constexpr std::size_t kPictureHeadBytes = 64;

// Whether a file beginning with `head` (its first kPictureHeadBytes, fewer for a shorter file)
// is a picture one of the readers reads: what decides, in a folder, which files are photos.
bool looksLikePicture(std::span<const std::uint8_t> head);

// Whether the file at `path` is a regular file that looksLikePicture; only its first bytes are
// read. Throws Error with the system's reason when it cannot be opened or read.
bool isPictureFile(const std::string &path);

} // namespace quorvant
