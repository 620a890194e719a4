// SPDX-License-Identifier: GPL-3.0-or-later
#include "heif_coded.h"

#include "base/error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace quorvant {

namespace {

// A sequence header or parameter set is a few dozen bytes; past this, what follows is no
// header of a real picture and is not read.
constexpr std::size_t kMaxParameterSet = 1 << 16;
// An AV1 sequence header tells the largest frame within its first bytes: 32 operating points of
// 90 bits at most, and a few dozen bits besides.
constexpr std::uint64_t kSequenceHeaderBytes = 512;

struct Size
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

[[noreturn]] void fault(const std::string &text)
{
    throw Error("HEIF error: " + text);
}

// Bits, most significant first, as codecs' headers are written.
class Bits
{
public:
    explicit Bits(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint32_t take(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (at_ >= bytes_.size() * 8)
                throw std::out_of_range("bits");
            value = value << 1 | ((bytes_[at_ / 8] >> (7 - at_ % 8)) & 1);
            ++at_;
        }
        return value;
    }
    // Exp-Golomb, as HEVC writes its sizes.
    std::uint32_t golomb()
    {
        int zeros = 0;
        while (take(1) == 0) {
            if (++zeros > 31)
                throw std::out_of_range("bits");
        }
        return static_cast<std::uint32_t>((std::uint64_t{1} << zeros) - 1 + take(zeros));
    }
    // AV1's uvlc: the same, but 32 zeros or more mean the largest value.
    void skipUvlc()
    {
        int zeros = 0;
        while (take(1) == 0) {
            if (++zeros >= 32)
                return;
        }
        take(zeros);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// The coded size an HEVC sequence parameter set (the NAL unit, header included) gives its
// pictures.
Size hevcSpsSize(const std::uint8_t *nal, std::size_t size)
{
    // Without the bytes that keep start codes out of the payload (0 0 3).
    std::vector<std::uint8_t> payload;
    for (std::size_t i = 2, zeros = 0; i < size; ++i) {
        if (zeros >= 2 && nal[i] == 3) {
            zeros = 0;
            continue;
        }
        zeros = nal[i] == 0 ? zeros + 1 : 0;
        payload.push_back(nal[i]);
    }
    Bits bits(std::move(payload));
    try {
        bits.take(4); // video parameter set
        const int subLayers = static_cast<int>(bits.take(3));
        bits.take(1);
        bits.take(32); // profile space, tier, profile, then its compatibility flags
        bits.take(32);
        bits.take(32); // constraint flags, then the level
        std::array<bool, 8> profile{}, level{};
        for (int i = 0; i < subLayers; ++i) {
            profile[static_cast<std::size_t>(i)] = bits.take(1) != 0;
            level[static_cast<std::size_t>(i)] = bits.take(1) != 0;
        }
        if (subLayers > 0)
            bits.take(2 * (8 - subLayers));
        for (int i = 0; i < subLayers; ++i) {
            if (profile[static_cast<std::size_t>(i)]) {
                bits.take(32);
                bits.take(32);
                bits.take(24);
            }
            if (level[static_cast<std::size_t>(i)])
                bits.take(8);
        }
        bits.golomb(); // its own id
        if (bits.golomb() == 3)
            bits.take(1); // separate colour planes
        const std::uint32_t width = bits.golomb();
        const std::uint32_t height = bits.golomb();
        return {width, height};
    } catch (const std::out_of_range &) {
        fault("a picture's parameters end before its size");
    }
}

// The largest frame an AV1 sequence header (the OBU's payload) allows.
Size av1SequenceSize(std::vector<std::uint8_t> payload)
{
    Bits bits(std::move(payload));
    try {
        bits.take(3); // profile
        bits.take(1); // still picture
        if (bits.take(1) != 0) {
            bits.take(5); // the reduced header: one level
        } else {
            bool decoderModel = false;
            int delayLength = 0;
            if (bits.take(1) != 0) { // timing
                bits.take(32);
                bits.take(32);
                if (bits.take(1) != 0)
                    bits.skipUvlc();
                decoderModel = bits.take(1) != 0;
                if (decoderModel) {
                    delayLength = static_cast<int>(bits.take(5)) + 1;
                    bits.take(32);
                    bits.take(10);
                }
            }
            const bool displayDelay = bits.take(1) != 0;
            const int points = static_cast<int>(bits.take(5)) + 1;
            for (int i = 0; i < points; ++i) {
                bits.take(12);
                if (bits.take(5) > 7)
                    bits.take(1);
                if (decoderModel && bits.take(1) != 0) {
                    bits.take(delayLength);
                    bits.take(delayLength);
                    bits.take(1);
                }
                if (displayDelay && bits.take(1) != 0)
                    bits.take(4);
            }
        }
        const int widthBits = static_cast<int>(bits.take(4)) + 1;
        const int heightBits = static_cast<int>(bits.take(4)) + 1;
        const std::uint64_t width = std::uint64_t{bits.take(widthBits)} + 1;
        const std::uint64_t height = std::uint64_t{bits.take(heightBits)} + 1;
        return {static_cast<std::uint32_t>(std::min<std::uint64_t>(width, UINT32_MAX)),
                static_cast<std::uint32_t>(std::min<std::uint64_t>(height, UINT32_MAX))};
    } catch (const std::out_of_range &) {
        fault("a picture's sequence header ends before its size");
    }
}

struct CodedFacts
{
    CodedPictureFacts facts;
    void takeSize(Size other)
    {
        facts.width = std::max(facts.width, other.width);
        facts.height = std::max(facts.height, other.height);
    }
};

// Bytes read one after the other, from memory or from an item's data in the file.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // False at the end; `into` may be null to pass bytes over.
    virtual bool read(std::uint8_t *into, std::size_t count) = 0;
    bool skip(std::uint64_t count)
    {
        while (count > 0) {
            const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, 1 << 30));
            if (!read(nullptr, step))
                return false;
            count -= step;
        }
        return true;
    }
};

class MemorySource final : public ByteSource
{
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool read(std::uint8_t *into, std::size_t count) override
    {
        if (count > bytes_.size() - at_)
            return false;
        if (into)
            std::memcpy(into, bytes_.data() + at_, count);
        at_ += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// An item's data, through a small window: a scan reads a few bytes of each unit and passes
// over the rest.
class ItemSource final : public ByteSource
{
public:
    ItemSource(int fd, std::vector<FileRange> extents) : fd_(fd), extents_(std::move(extents))
    {
        for (const FileRange &extent : extents_)
            total_ += extent.length;
    }
    bool read(std::uint8_t *into, std::size_t count) override
    {
        if (count > total_ - position_)
            return false;
        if (!into) {
            position_ += count;
            return true;
        }
        while (count > 0) {
            if (position_ < windowAt_ || position_ >= windowAt_ + window_.size()) {
                if (!fill())
                    return false;
            }
            const std::size_t within = static_cast<std::size_t>(position_ - windowAt_);
            const std::size_t step = std::min(count, window_.size() - within);
            std::memcpy(into, window_.data() + within, step);
            into += step;
            count -= step;
            position_ += step;
        }
        return true;
    }

private:
    // Reads from position_ to the end of its extent, 4 KB at most.
    bool fill()
    {
        std::uint64_t start = 0;
        for (const FileRange &extent : extents_) {
            if (position_ < start + extent.length) {
                const std::uint64_t within = position_ - start;
                window_.resize(static_cast<std::size_t>(
                    std::min<std::uint64_t>(extent.length - within, 4096)));
                for (std::size_t done = 0; done < window_.size();) {
                    const ssize_t n = ::pread(fd_, window_.data() + done, window_.size() - done,
                                              static_cast<off_t>(extent.offset + within + done));
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        return false;
                    done += static_cast<std::size_t>(n);
                }
                windowAt_ = position_;
                return true;
            }
            start += extent.length;
        }
        return false;
    }

    int fd_;
    std::vector<FileRange> extents_;
    std::uint64_t total_ = 0;
    std::uint64_t position_ = 0;
    std::vector<std::uint8_t> window_;
    std::uint64_t windowAt_ = 0;
};

// HEVC: length-prefixed NAL units. The decoder reads 4-byte lengths whatever the configuration
// says, and so do we.
void scanHevc(ByteSource &data, CodedFacts &facts)
{
    for (;;) {
        std::uint8_t head[6];
        if (!data.read(head, 4))
            return;
        const std::uint32_t length = std::uint32_t{head[0]} << 24 | std::uint32_t{head[1]} << 16 |
                                     std::uint32_t{head[2]} << 8 | head[3];
        if (length < 3) {
            if (!data.skip(length))
                return;
            continue;
        }
        if (!data.read(head + 4, 2))
            return;
        const int type = (head[4] >> 1) & 0x3F;
        std::uint32_t rest = length - 2;
        if (type == 33) {
            // Its size comes within its first bytes, however long it is made.
            const std::uint32_t kept = std::min<std::uint32_t>(length, kMaxParameterSet);
            std::vector<std::uint8_t> nal(kept);
            std::memcpy(nal.data(), head + 4, 2);
            if (!data.read(nal.data() + 2, kept - 2))
                return;
            facts.takeSize(hevcSpsSize(nal.data(), nal.size()));
            rest -= kept - 2;
        } else if (type < 32) {
            // A slice: its first bit tells whether it begins a picture.
            std::uint8_t first = 0;
            if (!data.read(&first, 1))
                return;
            --rest;
            if (first & 0x80)
                ++facts.facts.pictures;
        }
        if (!data.skip(rest))
            return;
    }
}

// The parameter sets of an "hvcC" body, in arrays after 22 bytes of fixed fields.
void hevcConfig(std::span<const std::uint8_t> body, CodedFacts &facts)
{
    MemorySource config(body);
    std::uint8_t arrays = 0;
    if (!config.skip(22) || !config.read(&arrays, 1))
        return;
    for (int a = 0; a < arrays; ++a) {
        std::uint8_t head[3];
        if (!config.read(head, 3))
            return;
        const int type = head[0] & 0x3F;
        for (int n = 0; n < (head[1] << 8 | head[2]); ++n) {
            std::uint8_t length[2];
            if (!config.read(length, 2))
                return;
            std::vector<std::uint8_t> nal(static_cast<std::size_t>(length[0] << 8 | length[1]));
            if (!config.read(nal.data(), nal.size()))
                return;
            if (type == 33)
                facts.takeSize(hevcSpsSize(nal.data(), nal.size()));
        }
    }
}

// AV1: OBUs, each with a header, maybe an extension byte and a size; one without a size runs
// to the end.
void scanAv1(ByteSource &data, CodedFacts &facts)
{
    for (;;) {
        std::uint8_t header = 0;
        if (!data.read(&header, 1))
            return;
        const int type = (header >> 3) & 0x0F;
        if ((header & 0x04) && !data.read(nullptr, 1))
            return;
        std::uint64_t size = 0;
        if (header & 0x02) {
            for (int i = 0;; ++i) {
                std::uint8_t byte = 0;
                if (i == 8 || !data.read(&byte, 1))
                    return;
                size |= std::uint64_t{byte & 0x7Fu} << (7 * i);
                if (!(byte & 0x80))
                    break;
            }
        } else {
            size = kMaxParameterSet; // to the end: only a sequence header's first bytes matter
        }
        if (type == 3 || type == 6) // a frame header, or a whole frame
            ++facts.facts.pictures;
        if (type == 1) {
            // Its size comes within its first few hundred bytes, whatever it holds.
            std::vector<std::uint8_t> payload(
                static_cast<std::size_t>(std::min<std::uint64_t>(size, kSequenceHeaderBytes)));
            std::size_t got = 0;
            while (got < payload.size() && data.read(payload.data() + got, 1))
                ++got;
            payload.resize(got);
            facts.takeSize(av1SequenceSize(std::move(payload)));
            if (!(header & 0x02) || !data.skip(size - got))
                return;
            continue;
        }
        if (!(header & 0x02) || !data.skip(size))
            return;
    }
}

} // namespace

CodedPictureFacts scanCodedPicture(HeifCodec codec, std::span<const std::uint8_t> config, int fd,
                                   std::vector<FileRange> data)
{
    CodedFacts found;
    ItemSource source(fd, std::move(data));
    if (codec == HeifCodec::Hevc) {
        hevcConfig(config, found);
        scanHevc(source, found);
    } else {
        if (config.size() > 4) {
            // Its OBUs follow four bytes of fixed fields; a picture in them decodes nothing.
            MemorySource obus(config.subspan(4));
            CodedFacts configured;
            scanAv1(obus, configured);
            found.takeSize({configured.facts.width, configured.facts.height});
        }
        scanAv1(source, found);
    }
    return found.facts;
}

} // namespace quorvant
