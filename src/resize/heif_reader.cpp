// SPDX-License-Identifier: GPL-3.0-or-later
#include "heif_reader.h"

#include "base/error.h"
#include "heif_layout.h"
#include "picture_reader_support.h"
#include "source_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include <libheif/heif.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvant {

namespace {

// The brands of HEIF files of still pictures: HEVC (heic, heix, heim, heis), AVIF (avif,
// avis), and the generic ones (mif1, msf1).
constexpr std::array<std::string_view, 8> kBrands = {"heic", "heix", "heim", "heis",
                                                     "avif", "avis", "mif1", "msf1"};

struct ContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsDeleter
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// libheif reads the file through these, as it needs each part of it: a grid's tiles one by
// one, so a stop is seen between them. libheif asserts that a read or a seek succeeds once it
// has been told that the file is long enough (a failure there aborts the process), and checks
// only what it is told of the file's length: so a stop is answered there alone, as the end of
// the file, and libheif fails the read of the next item as it fails that of a truncated file.
// A read of what the file held when it was opened that fails after all (an input/output error,
// the file cut meanwhile) hands out zeros, and the error is reported once libheif returns.
// libheif decodes several tiles at once and reads each under its own lock.
struct FileReader
{
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t position = 0;
    const std::stop_token *stop = nullptr;
    std::atomic<bool> stopped{false};
    std::atomic<int> systemErrno{0};

    static std::int64_t getPosition(void *self)
    {
        return static_cast<FileReader *>(self)->position;
    }

    static int read(void *data, std::size_t size, void *self)
    {
        auto &r = *static_cast<FileReader *>(self);
        // Past the end, as the file was when opened: libheif reads headers this way and takes
        // the failure for a truncated box.
        if (size > static_cast<std::uint64_t>(r.size - r.position))
            return 1;
        auto *into = static_cast<std::uint8_t *>(data);
        while (size > 0) {
            const ssize_t n = ::pread(r.fd, into, size, r.position);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                int expected = 0;
                r.systemErrno.compare_exchange_strong(expected, n < 0 ? errno : EIO);
                std::memset(into, 0, size);
                r.position += static_cast<std::int64_t>(size);
                return 0;
            }
            into += n;
            size -= static_cast<std::size_t>(n);
            r.position += n;
        }
        return 0;
    }

    static int seek(std::int64_t position, void *self)
    {
        auto &r = *static_cast<FileReader *>(self);
        if (position < 0 || position > r.size)
            return 1;
        r.position = position;
        return 0;
    }

    static heif_reader_grow_status waitForFileSize(std::int64_t target, void *self)
    {
        auto &r = *static_cast<FileReader *>(self);
        if (r.stop->stop_requested()) {
            r.stopped = true;
            return heif_reader_grow_status_size_beyond_eof;
        }
        return target <= r.size ? heif_reader_grow_status_size_reached
                                : heif_reader_grow_status_size_beyond_eof;
    }
};

const heif_reader kReaderFunctions = {1, FileReader::getPosition, FileReader::read,
                                      FileReader::seek, FileReader::waitForFileSize};

void initialiseOnce()
{
    // Loads the decoders once for the process; never undone, since other threads may decode.
    static const bool initialised = [] {
        heif_init(nullptr);
        return true;
    }();
    (void)initialised;
}

class HeifReader final : public HeldPictureReader
{
public:
    // With a box, the smallest of the picture's thumbnails that still fills it is decoded in
    // its place, when there is one.
    HeifReader(const SourceFile &source, const DecodeControl &control, int boxWidth = 0,
               int boxHeight = 0)
        : HeldPictureReader(control, "HEIF warning: "), path_(source.path())
    {
        initialiseOnce();
        struct stat st;
        if (::fstat(source.fd(), &st) != 0)
            throw Error(cannotOpenMessage(source.path(), systemErrorText(errno)));
        file_.fd = source.fd();
        file_.size = st.st_size;
        file_.stop = &control_.stop;
        // Before libheif reads a box: a file of too many items is refused before its time
        // grows with their square.
        const HeifLayout layout = HeifLayout::read(source.fd(), st.st_size);
        context_.reset(heif_context_alloc());
        if (!context_)
            throw Error(kOutOfResourcesMessage);
        heif_context_set_max_decoding_threads(context_.get(), kHeifTileDecodesAtOnce);
        check(heif_context_read_from_reader(context_.get(), &kReaderFunctions, &file_, nullptr));
        heif_image_handle *handle = nullptr;
        const heif_error primary = heif_context_get_primary_image_handle(context_.get(), &handle);
        handle_.reset(handle);
        check(primary);
        facts_.width = heif_image_handle_get_width(handle);
        facts_.height = heif_image_handle_get_height(handle);
        pictureBytes(facts_.width, facts_.height, 3);
        // The container's transformations are applied in the decode: they are the orientation.
        facts_.orientation = 1;
        if (control.keepColourProfile)
            readProfile();
        if (control.keepMetadata)
            readMetadata();
        if (boxWidth > 0 && boxHeight > 0)
            chooseThumbnail(boxWidth, boxHeight);
        // libheif's own faults first (its words for a damaged file), then what the decode will
        // really take.
        heif_item_id decoded = thumbnailId_;
        if (!thumbnail_)
            check(heif_context_get_primary_image_ID(context_.get(), &decoded));
        cost_ = layout.cost(decoded);
        // libheif refuses a canvas as long as its limit, and a coded picture longer.
        heif_context_set_maximum_image_size_limit(
            context_.get(), static_cast<int>(std::min<std::uint32_t>(
                                cost_.longestSide, std::numeric_limits<int>::max() - 1)) +
                                1);
    }

    void start(std::size_t alongside) override
    {
        throwIfStopped(control_);
        heif_image_handle *decoded = thumbnail_ ? thumbnail_.get() : handle_.get();
        // In one request: a picture that could never fit takes nothing.
        if (alongside > std::numeric_limits<std::size_t>::max() - cost_.bytes)
            throw Error(kOutOfResourcesMessage);
        hold_.take(cost_.bytes + alongside);
        std::unique_ptr<heif_decoding_options, OptionsDeleter> options(
            heif_decoding_options_alloc());
        options->convert_hdr_to_8bit = 1;
        options->strict_decoding = control_.warningsFatal ? 1 : 0;
        alpha_ = heif_image_handle_has_alpha_channel(decoded) != 0;
        heif_image *image = nullptr;
        const heif_error decodedPicture = heif_decode_image(
            decoded, &image, heif_colorspace_RGB,
            alpha_ ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, options.get());
        // Owned before anything is thrown: a stop seen during a decode that libheif completed
        // still leaves a picture to free.
        image_.reset(image);
        check(decodedPicture);
        width_ = heif_image_get_width(image, heif_channel_interleaved);
        height_ = heif_image_get_height(image, heif_channel_interleaved);
        int stride = 0;
        plane_ = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        stride_ = static_cast<std::size_t>(stride);
        if (!plane_ || width_ <= 0 || height_ <= 0)
            throw Error("HEIF error: the picture could not be decoded");
        heif_error warning;
        if (heif_image_get_decoding_warnings(image, 0, &warning, 1) > 0)
            warnings_.add(warning.message);
    }

    // Straight from libheif's picture: no copy of it is made.
    int readRows(std::uint8_t *const *rows, int rowCount) override
    {
        throwIfStopped(control_);
        const int count = std::min(rowCount, height_ - nextRow_);
        const std::size_t width = static_cast<std::size_t>(width_);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t *row = plane_ + stride_ * static_cast<std::size_t>(nextRow_ + i);
            if (alpha_)
                compositeOverWhite(row, rows[i], width);
            else
                std::memcpy(rows[i], row, width * 3);
        }
        nextRow_ += count;
        return count;
    }

private:
    void chooseThumbnail(int boxWidth, int boxHeight)
    {
        heif_item_id ids[8];
        const int count = heif_image_handle_get_list_of_thumbnail_IDs(handle_.get(), ids, 8);
        for (int i = 0; i < count; ++i) {
            heif_image_handle *thumbnail = nullptr;
            if (heif_image_handle_get_thumbnail(handle_.get(), ids[i], &thumbnail).code !=
                heif_error_Ok)
                continue;
            std::unique_ptr<heif_image_handle, HandleDeleter> owned(thumbnail);
            const int width = heif_image_handle_get_width(thumbnail);
            const int height = heif_image_handle_get_height(thumbnail);
            // Its shape must be the picture's, or it would be drawn out of shape.
            const bool sameShape = std::abs(static_cast<long long>(width) * facts_.height -
                                            static_cast<long long>(height) * facts_.width) <=
                                   std::max(facts_.width, facts_.height);
            if (!sameShape || width < boxWidth || height < boxHeight)
                continue;
            if (!thumbnail_ || width < heif_image_handle_get_width(thumbnail_.get())) {
                thumbnail_ = std::move(owned);
                thumbnailId_ = ids[i];
            }
        }
    }

    // After every call into libheif that may read, whatever it returned: a stop, or a failed
    // read it was not told of, comes first.
    void checkReads() const
    {
        if (file_.stopped || control_.stop.stop_requested())
            throw StopRequested();
        if (const int err = file_.systemErrno.load(); err != 0)
            throw Error(cannotOpenMessage(path_, systemErrorText(err)));
    }

    void check(const heif_error &error) const
    {
        checkReads();
        if (error.code == heif_error_Ok)
            return;
        if (error.code == heif_error_Memory_allocation_error ||
            error.subcode == heif_suberror_Security_limit_exceeded)
            throw Error(kOutOfResourcesMessage);
        std::string message = std::string("HEIF error: ") + error.message;
        while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
            message.pop_back();
        throw Error(message);
    }

    void readProfile()
    {
        const heif_color_profile_type type =
            heif_image_handle_get_color_profile_type(handle_.get());
        // An nclx colour description names its colours by numbers, not by a profile: nothing
        // to carry.
        if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
            return;
        std::vector<std::uint8_t> profile(
            heif_image_handle_get_raw_color_profile_size(handle_.get()));
        if (!profile.empty() &&
            heif_image_handle_get_raw_color_profile(handle_.get(), profile.data()).code ==
                heif_error_Ok)
            iccProfile_ = std::move(profile);
    }

    std::vector<std::uint8_t> metadataBlock(heif_item_id id) const
    {
        const std::size_t size = heif_image_handle_get_metadata_size(handle_.get(), id);
        // Bounded as a JPEG's metadata is: no block of a real photo comes near.
        if (size == 0 || size > (16 << 20))
            return {};
        std::vector<std::uint8_t> block(size);
        const heif_error error = heif_image_handle_get_metadata(handle_.get(), id, block.data());
        checkReads();
        if (error.code != heif_error_Ok)
            return {};
        return block;
    }

    void readMetadata()
    {
        HeaderSegments segments;
        segments.keepMetadata();
        heif_item_id ids[16];
        const int exifCount =
            heif_image_handle_get_list_of_metadata_block_IDs(handle_.get(), "Exif", ids, 16);
        // Not read where it is longer than its offset, JPEG's "Exif\0\0" (what writers put
        // between) and the largest Exif an output keeps: HEIF's orientation is the container's.
        const bool exifTooLarge =
            exifCount > 0 &&
            heif_image_handle_get_metadata_size(handle_.get(), ids[0]) > 4 + 6 + kMaxExifBytes;
        if (exifCount > 0 && !exifTooLarge) {
            // A big-endian offset first, to the TIFF header from the end of the offset.
            const std::vector<std::uint8_t> block = metadataBlock(ids[0]);
            if (block.size() >= 4) {
                const std::size_t offset = std::size_t{block[0]} << 24 |
                                           std::size_t{block[1]} << 16 |
                                           std::size_t{block[2]} << 8 | block[3];
                if (offset < block.size() - 4)
                    takeExifBlock(segments, std::span(block).subspan(4 + offset));
            }
        }
        metadata_ = segments.takeMetadata();
        metadata_.exifTooLarge = metadata_.exifTooLarge || exifTooLarge;
        // The container's transformations are the orientation, and are applied: what Exif says
        // of it no longer holds for the pixels handed out.
        if (metadata_.exif)
            clearExifOrientation(*metadata_.exif);
        const int mimeCount =
            heif_image_handle_get_list_of_metadata_block_IDs(handle_.get(), "mime", ids, 16);
        for (int i = 0; i < std::min(mimeCount, 16); ++i) {
            const char *type = heif_image_handle_get_metadata_content_type(handle_.get(), ids[i]);
            if (type && std::string_view(type) == "application/rdf+xml") {
                const std::vector<std::uint8_t> block = metadataBlock(ids[i]);
                if (!block.empty())
                    metadata_.xmp.emplace(block.begin(), block.end());
                break;
            }
        }
    }

    std::string path_;
    FileReader file_;
    std::unique_ptr<heif_context, ContextDeleter> context_;
    std::unique_ptr<heif_image_handle, HandleDeleter> handle_;
    std::unique_ptr<heif_image_handle, HandleDeleter> thumbnail_;
    heif_item_id thumbnailId_ = 0;
    std::unique_ptr<heif_image, ImageDeleter> image_;
    HeifDecodeCost cost_;
    const std::uint8_t *plane_ = nullptr;
    std::size_t stride_ = 0;
    bool alpha_ = false;
    int nextRow_ = 0;
};

} // namespace

bool isHeif(std::span<const std::uint8_t> head)
{
    // The first box: its size, "ftyp", the major brand, its version, then compatible brands.
    if (head.size() < 12 || std::memcmp(head.data() + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t boxSize = std::size_t{head[0]} << 24 | std::size_t{head[1]} << 16 |
                                std::size_t{head[2]} << 8 | head[3];
    const std::size_t end = std::min(boxSize, head.size());
    for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
        const std::string_view brand(reinterpret_cast<const char *>(head.data() + at), 4);
        if (std::ranges::find(kBrands, brand) != kBrands.end())
            return true;
    }
    return false;
}

std::unique_ptr<PictureReader> openHeif(const SourceFile &source, const DecodeControl &control)
{
    return std::make_unique<HeifReader>(source, control);
}

std::unique_ptr<PictureReader>
openHeifForBox(const SourceFile &source, const DecodeControl &control, int boxWidth, int boxHeight)
{
    return std::make_unique<HeifReader>(source, control, boxWidth, boxHeight);
}

} // namespace quorvant
