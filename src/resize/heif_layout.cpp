// SPDX-License-Identifier: GPL-3.0-or-later
#include "heif_layout.h"

#include "base/error.h"
#include "heif_coded.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>

#include <unistd.h>

namespace quorvant {

namespace {

// A coded picture's decode: the decoder's frames, its planes at up to 16 bits, their
// conversion to RGB, a turned copy and the interleaved output.
constexpr std::size_t kCodedBytesPerPixel = 20;
// A canvas that libheif composes (a grid's, an overlay's): its RGB planes at up to 16 bits, a
// turned copy, the interleaved output and an alpha plane.
constexpr std::size_t kCanvasBytesPerPixel = 18;
// What the decoders and libheif's own tables hold besides the pictures.
constexpr std::size_t kDecoderState = std::size_t{64} << 20;
// A codec codes a picture in whole blocks (HEVC's largest are 64 pixels a side) and crops the
// rest away: its coded size may exceed the size its item claims by less than one block.
constexpr std::uint32_t kCodedPadding = 64;
// Boxes of the item table larger than this are no photo's: its tables take a few kilobytes.
constexpr std::uint64_t kMaxTableBox = std::uint64_t{16} << 20;
// The properties whose bodies are read: a few dozen bytes in real files.
constexpr std::uint64_t kMaxProperty = std::uint64_t{1} << 16;

// Formats a width and height as "W x H" for fault texts: 4032 and 3024 give "4032 x 3024".
std::string sizeText(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// Every damage found in the boxes is thrown from here with the "HEIF error: " prefix. read()
// catches these and keeps the text, so cost() can throw it later.
[[noreturn]] void fault(const std::string &text)
{
    throw Error("HEIF error: " + text);
}

// Throws the resource message. read() passes this one on at once instead of storing it, so an
// overrun limit is never taken for a damaged file.
[[noreturn]] void tooMuch()
{
    throw Error(kOutOfResourcesMessage);
}

// Big-endian fields from a body, each read checked against its end.
class Fields
{
public:
    // Wraps the bytes without copying them, so the caller's vector must outlive the Fields.
    explicit Fields(std::basic_string_view<std::uint8_t> bytes) : bytes_(bytes) {}
    // Reads `count` bytes as one big-endian number: take(2) over 0x01 0x02 gives 258. A count of 0
    // reads nothing and yields 0, which lets a field whose size is given as 0 be absent. A read
    // past the end faults instead of going on.
    std::uint64_t take(int count)
    {
        if (count < 0 || at_ + static_cast<std::size_t>(count) > bytes_.size())
            fault("a box ends before its fields do");
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 8 | bytes_[at_++];
        return value;
    }
    // Reads a four-character box type from the next four bytes, highest byte first.
    std::string type()
    {
        const auto value = static_cast<std::uint32_t>(take(4));
        std::string text(4, ' ');
        for (int i = 0; i < 4; ++i)
            text[static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i));
        return text;
    }
    std::size_t left() const { return bytes_.size() - at_; }
    std::size_t at() const { return at_; }
    // Checked like take(), so a skip past the end faults. A count that wrapped below zero also
    // lands here, since it is far larger than what is left.
    void skip(std::size_t count)
    {
        if (count > left())
            fault("a box ends before its fields do");
        at_ += count;
    }

private:
    std::basic_string_view<std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// A box's place in the file. body starts past the 8- or 16-byte header, and end is one past the
// box's last byte.
struct BoxHeader
{
    std::string type;
    std::uint64_t body = 0; // where the body starts, in the file
    std::uint64_t end = 0;
};

} // namespace

// Reads the boxes, with the file's reads checked against its size.
class HeifLayoutReader
{
public:
    // Keeps a reference to the layout it fills, so the layout must outlive the reader.
    HeifLayoutReader(HeifLayout &layout) : layout_(layout) {}

    // Finds the meta box and records the first child of each table type, then parses those tables
    // in a set order. Item info creates the items, and locations, references and properties attach
    // only to ids already present, so reordering these calls would drop data.
    void readAll()
    {
        const auto meta = findMeta();
        if (!meta)
            fault("the file has no item table");
        // The first child sits past the four bytes of version and flags.
        std::uint64_t at = meta->body + 4; // a full box: version and flags first
        std::optional<BoxHeader> iinf, iloc, iref, iprp;
        while (at < meta->end) {
            const BoxHeader child = header(at, meta->end);
            // Only the first box of each type is kept, and later duplicates are passed over. An
            // idat is taken only while no idat of nonzero size has been seen.
            if (child.type == "iinf" && !iinf)
                iinf = child;
            else if (child.type == "iloc" && !iloc)
                iloc = child;
            else if (child.type == "iref" && !iref)
                iref = child;
            else if (child.type == "iprp" && !iprp)
                iprp = child;
            else if (child.type == "idat" && layout_.idatSize_ == 0) {
                layout_.idatOffset_ = child.body;
                layout_.idatSize_ = child.end - child.body;
            }
            // header() guarantees a size of at least 8, so each child moves the walk forward.
            at = child.end;
        }
        // Counted first: beyond the bound, nothing else is read.
        if (iinf)
            readItemInfo(body(*iinf));
        if (iloc)
            readLocations(body(*iloc));
        if (iref)
            readReferences(body(*iref));
        if (iprp)
            readProperties(*iprp);
    }

private:
    // Reads `size` bytes at `at`, retrying reads that are cut short or interrupted by a signal. A
    // read of zero means the file ended, and it faults. A size above kMaxTableBox throws the
    // resource error before anything is allocated.
    std::vector<std::uint8_t> bytes(std::uint64_t at, std::uint64_t size) const
    {
        if (size > kMaxTableBox)
            tooMuch();
        std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::pread(layout_.fd_, out.data() + done, out.size() - done,
                                      static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fault("the file ends inside its item table");
            done += static_cast<std::size_t>(n);
        }
        return out;
    }

    // Reads a whole box body, so every table box is held to the same 16 MiB cap.
    std::vector<std::uint8_t> body(const BoxHeader &box) const
    {
        return bytes(box.body, box.end - box.body);
    }

    // Parses the box header at `at` inside an enclosing range that ends at `end`. A size of 1
    // means a 64-bit size follows and the body starts 16 bytes in. A size of 0 means the box runs
    // to `end`. The size must cover at least its own header and stay within `end`: a size of 4 on
    // an 8-byte header faults, as does one that reaches past the enclosing box.
    BoxHeader header(std::uint64_t at, std::uint64_t end) const
    {
        if (end - at < 8)
            fault("a box ends before its header does");
        const std::vector<std::uint8_t> head = bytes(at, 8);
        Fields fields({head.data(), head.size()});
        std::uint64_t size = fields.take(4);
        BoxHeader box{fields.type(), at + 8, 0};
        if (size == 1) {
            if (end - at < 16)
                fault("a box ends before its header does");
            const std::vector<std::uint8_t> large = bytes(at + 8, 8);
            size = Fields({large.data(), large.size()}).take(8);
            box.body = at + 16;
        } else if (size == 0) {
            size = end - at;
        }
        if (size < box.body - at || size > end - at)
            fault("a box is larger than what holds it");
        box.end = at + size;
        return box;
    }

    // Walks the top-level boxes from offset 0 and returns the first meta. It returns nothing at
    // the file's end or after 20000 boxes.
    std::optional<BoxHeader> findMeta() const
    {
        const auto end = static_cast<std::uint64_t>(layout_.fileSize_);
        // libheif refuses a file of more boxes than this.
        for (std::uint64_t at = 0, count = 0; at < end && count < 20000; ++count) {
            const BoxHeader box = header(at, end);
            if (box.type == "meta")
                return box;
            at = box.end;
        }
        return std::nullopt;
    }

    // Rejects a declared entry count above kMaxHeifItems with the resource error before any loop
    // runs over it, so a header cannot ask for billions of iterations.
    static void count(std::uint64_t entries)
    {
        if (entries > static_cast<std::uint64_t>(kMaxHeifItems))
            tooMuch();
    }

    // Parses iinf. The entry count is 16 bits in version 0 and 32 bits otherwise, followed by infe
    // boxes. Only infe version 2 and up carries an id and a type; earlier entries are skipped and
    // never become items. The loop also stops when fewer than 8 bytes remain, whatever the count
    // says.
    void readItemInfo(const std::vector<std::uint8_t> &body)
    {
        Fields fields({body.data(), body.size()});
        const int version = static_cast<int>(fields.take(1));
        fields.skip(3);
        const std::uint64_t entries = fields.take(version == 0 ? 2 : 4);
        count(entries);
        for (std::uint64_t i = 0; i < entries && fields.left() >= 8; ++i) {
            const std::size_t start = fields.at();
            const std::uint64_t size = fields.take(4);
            // An entry must hold at least its header and four bytes of version and flags, and it
            // must fit in what is left of the body.
            if (fields.type() != "infe" || size < 12 || size - 8 > fields.left())
                fault("an item's entry is damaged");
            const int infeVersion = static_cast<int>(fields.take(1));
            fields.skip(3);
            if (infeVersion >= 2) {
                // The id is 16 bits in infe version 2 and 32 bits beyond that; the two bytes after
                // it are passed over. operator[] creates the item, and a repeated id overwrites
                // the type.
                const auto id = static_cast<std::uint32_t>(fields.take(infeVersion == 2 ? 2 : 4));
                fields.take(2);
                layout_.items_[id].type = fields.type();
            }
            // Jumps to the entry's declared end. If the fields read ran past that end, the
            // difference wraps and skip() faults.
            fields.skip(start + static_cast<std::size_t>(size) - fields.at());
        }
    }

    // Parses iloc. The byte after version and flags gives the offset and length field sizes in its
    // two nibbles. The next byte gives the base-offset size and, from version 1 on, the
    // extent-index size. A nibble of 0 makes take() read nothing. Versions below 2 use 16-bit
    // counts and ids.
    void readLocations(const std::vector<std::uint8_t> &body)
    {
        Fields fields({body.data(), body.size()});
        const int version = static_cast<int>(fields.take(1));
        fields.skip(3);
        const int sizes = static_cast<int>(fields.take(1));
        const int more = static_cast<int>(fields.take(1));
        const int offsetSize = sizes >> 4, lengthSize = sizes & 0xF, baseSize = more >> 4;
        const int indexSize = version >= 1 ? more & 0xF : 0;
        const std::uint64_t entries = fields.take(version < 2 ? 2 : 4);
        count(entries);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const auto id = static_cast<std::uint32_t>(fields.take(version < 2 ? 2 : 4));
            // The construction method is the low four bits of a 16-bit field, present only from
            // version 1 on. 0 means file offsets and 1 means offsets into the idat box.
            const int construction = version >= 1 ? static_cast<int>(fields.take(2) & 0xF) : 0;
            fields.take(2); // data reference
            const std::uint64_t base = fields.take(baseSize);
            const std::uint64_t extents = fields.take(2);
            std::vector<FileRange> found;
            for (std::uint64_t e = 0; e < extents; ++e) {
                fields.take(indexSize);
                const std::uint64_t offset = fields.take(offsetSize);
                const std::uint64_t length = fields.take(lengthSize);
                // Capping each part at a quarter of the 64-bit range keeps base + offset from
                // wrapping.
                if (base > UINT64_MAX / 4 || offset > UINT64_MAX / 4 || length > UINT64_MAX / 4)
                    fault("an item's data lies past any file");
                found.push_back({base + offset, length});
            }
            const auto item = layout_.items_.find(id);
            // Only items already named in iinf get locations, and only their first entry counts.
            if (item != layout_.items_.end() && item->second.extents.empty()) {
                item->second.construction = construction;
                item->second.extents = std::move(found);
            }
        }
    }

    // Parses iref. Each child box is one reference type, naming a source id and a 16-bit count of
    // targets. Ids are 16 bits in version 0 and 32 bits otherwise. The running total of targets
    // across all children is held to the item limit.
    void readReferences(const std::vector<std::uint8_t> &body)
    {
        Fields fields({body.data(), body.size()});
        const int version = static_cast<int>(fields.take(1));
        fields.skip(3);
        const int idSize = version == 0 ? 2 : 4;
        std::uint64_t references = 0;
        while (fields.left() >= 8) {
            const std::size_t start = fields.at();
            const std::uint64_t size = fields.take(4);
            const std::string type = fields.type();
            if (size < 8 || size - 8 > fields.left())
                fault("an item's references are damaged");
            const auto from = static_cast<std::uint32_t>(fields.take(idSize));
            const std::uint64_t targets = fields.take(2);
            references += targets;
            count(references);
            std::vector<std::uint32_t> to;
            for (std::uint64_t i = 0; i < targets; ++i)
                to.push_back(static_cast<std::uint32_t>(fields.take(idSize)));
            const auto item = layout_.items_.find(from);
            if (item != layout_.items_.end()) {
                // The first list of each kind counts, as in libheif.
                if (type == "dimg" && item->second.derivedFrom.empty())
                    item->second.derivedFrom = std::move(to);
                else if (type == "auxl" && to.size() == 1 && !auxiliaryOf_.count(from))
                    auxiliaryOf_[from] = to[0];
            }
            // Moves to the child's declared end, past any targets not read. A child whose fields
            // overran its size wraps here and faults in skip().
            fields.skip(start + static_cast<std::size_t>(size) - fields.at());
        }
    }

    // Reads the first ipco and ipma inside iprp. Each ipco child becomes one entry in properties_,
    // in file order. Bodies are read only for the size-bearing types and only up to kMaxProperty,
    // so the 1-based indexes in ipma stay aligned even with properties whose bodies are skipped.
    void readProperties(const BoxHeader &iprp)
    {
        std::optional<BoxHeader> ipco, ipma;
        for (std::uint64_t at = iprp.body; at < iprp.end;) {
            const BoxHeader child = header(at, iprp.end);
            if (child.type == "ipco" && !ipco)
                ipco = child;
            else if (child.type == "ipma" && !ipma)
                ipma = child;
            at = child.end;
        }
        if (ipco) {
            // Only the bodies of the properties that tell sizes are read: a colour profile may
            // be large, and tells nothing here.
            for (std::uint64_t at = ipco->body; at < ipco->end;) {
                const BoxHeader child = header(at, ipco->end);
                HeifLayout::Property property{child.type, {}};
                if ((child.type == "ispe" || child.type == "hvcC" || child.type == "av1C" ||
                     child.type == "auxC") &&
                    child.end - child.body <= kMaxProperty)
                    property.body = body(child);
                // Pushed even without a body, so positions match the file's order.
                layout_.properties_.push_back(std::move(property));
                at = child.end;
            }
        }
        // The associations are read after every property is listed, because the claims and alpha
        // links below need both.
        if (ipma)
            readAssociations(body(*ipma));
        // An ispe body is four bytes of version and flags, then a 32-bit width and height. An ispe
        // too large to have been read has an empty body, and its take() faults.
        for (auto &[id, item] : layout_.items_) {
            if (const auto *ispe = layout_.property(item, "ispe")) {
                Fields fields({ispe->body.data(), ispe->body.size()});
                fields.skip(4);
                const auto width = static_cast<std::uint32_t>(fields.take(4));
                item.claimed = HeifLayout::Size{width, static_cast<std::uint32_t>(fields.take(4))};
            }
        }
        // For each auxl link, the auxC body holds four bytes of version and flags, then a
        // NUL-terminated type name. strnlen keeps the read inside the body when the NUL is
        // missing. Only the alpha type names make the auxiliary item the alpha of its target.
        for (const auto &[from, to] : auxiliaryOf_) {
            HeifLayout::Item &item = layout_.items_[from];
            const auto *auxC = layout_.property(item, "auxC");
            if (!auxC || auxC->body.size() < 5)
                continue;
            const std::string_view urn(
                reinterpret_cast<const char *>(auxC->body.data()) + 4,
                strnlen(reinterpret_cast<const char *>(auxC->body.data()) + 4,
                        auxC->body.size() - 4));
            if (urn == "urn:mpeg:avc:2015:auxid:1" || urn == "urn:mpeg:hevc:2015:auxid:1" ||
                urn == "urn:mpeg:mpegB:cicp:systems:auxiliary:alpha")
                item.alphaOf = to;
        }
    }

    // Parses ipma. Item ids are 16 bits below version 1 and 32 bits otherwise. Flag bit 0 selects
    // 2-byte property indexes over 1-byte ones, and the top bit of each index is masked away. An
    // item's first entry wins, and ids not in iinf are ignored.
    void readAssociations(const std::vector<std::uint8_t> &body)
    {
        Fields fields({body.data(), body.size()});
        const int version = static_cast<int>(fields.take(1));
        const std::uint64_t flags = fields.take(3);
        const std::uint64_t entries = fields.take(4);
        count(entries);
        for (std::uint64_t i = 0; i < entries; ++i) {
            const auto id = static_cast<std::uint32_t>(fields.take(version < 1 ? 2 : 4));
            const std::uint64_t associations = fields.take(1);
            std::vector<int> indexes;
            for (std::uint64_t a = 0; a < associations; ++a) {
                indexes.push_back((flags & 1) ? static_cast<int>(fields.take(2) & 0x7FFF)
                                              : static_cast<int>(fields.take(1) & 0x7F));
            }
            const auto item = layout_.items_.find(id);
            if (item != layout_.items_.end() && item->second.properties.empty())
                item->second.properties = std::move(indexes);
        }
    }

    HeifLayout &layout_;
    std::map<std::uint32_t, std::uint32_t> auxiliaryOf_;
};

// Does not throw for a damaged file. The fault text is kept in fault_ and thrown by cost(), so the
// layout of a bad file can still be returned. Only the resource error, recognised by its message,
// leaves at once. The fd must stay open while the layout is used, because itemData and the walk
// read through it.
HeifLayout HeifLayout::read(int fd, std::int64_t fileSize)
{
    HeifLayout layout;
    layout.fd_ = fd;
    layout.fileSize_ = fileSize;
    try {
        HeifLayoutReader(layout).readAll();
    } catch (const Error &error) {
        if (std::string_view(error.what()) == kOutOfResourcesMessage)
            throw;
        layout.fault_ = error.what();
    }
    return layout;
}

// Finds the item's first associated property of the given type, in association order. Indexes are
// 1-based, so 0 and any index past the list are passed over. Returns nullptr when none matches.
const HeifLayout::Property *HeifLayout::property(const Item &item, const char *type) const
{
    for (const int index : item.properties) {
        if (index >= 1 && static_cast<std::size_t>(index) <= properties_.size() &&
            properties_[static_cast<std::size_t>(index) - 1].type == type)
            return &properties_[static_cast<std::size_t>(index) - 1];
    }
    return nullptr;
}

// The extents of an item in the file, checked against it; at most `most` bytes are asked of
// the descriptors read whole.
std::vector<std::uint8_t> HeifLayout::itemData(const Item &item, std::uint64_t most) const
{
    // Gathers the extents in order and stops once `most` bytes are held. Construction-1 ranges
    // must lie inside idat and are shifted by its offset. Any method other than 0 or 1 returns
    // without data, and the descriptor parsers then fault on it as too short.
    std::vector<std::uint8_t> out;
    for (const FileRange &extent : item.extents) {
        std::uint64_t at = extent.offset;
        if (item.construction == 1) {
            if (extent.offset > idatSize_ || extent.length > idatSize_ - extent.offset)
                fault("a picture's description lies outside its box");
            at += idatOffset_;
        } else if (item.construction != 0) {
            return out;
        }
        // out.size() is below `most` here, because the loop breaks once it reaches that amount, so
        // the subtraction cannot wrap.
        const std::uint64_t length = std::min<std::uint64_t>(extent.length, most - out.size());
        const std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(length));
        for (std::size_t done = 0; done < length;) {
            const ssize_t n = ::pread(fd_, out.data() + start + done, length - done,
                                      static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fault("a picture's description lies past the end of the file");
            done += static_cast<std::size_t>(n);
        }
        if (out.size() >= most)
            break;
    }
    return out;
}

// One walk through the pictures a decode makes, from the one asked for down to its coded
// pictures.
struct HeifLayout::Walk
{
    const HeifLayout &layout;
    // Counts every call to cost(), so repeated visits are included.
    int visited = 0;
    // Counts the coded pictures met, which is the number of tiles decoded.
    int codedPictures = 0;
    // The sum of the extent lengths of every coded picture in the walk.
    std::uint64_t codedData = 0;
    std::uint32_t longestSide = 0;
    // Only the ids on the current chain of calls, not every id seen.
    std::set<std::uint32_t> path;

    void see(Size size) { longestSide = std::max({longestSide, size.width, size.height}); }

    // The memory the decode of `id` takes, its alpha picture's included.
    std::size_t cost(std::uint32_t id, Size *made = nullptr)
    {
        // Every visit counts, so a picture reached by many paths is still held to kMaxHeifItems
        // visits.
        if (++visited > kMaxHeifItems)
            tooMuch();
        // Because path holds only the current chain, a cycle faults while a picture reached twice
        // by separate branches does not. The erase below is what keeps that true.
        if (!path.insert(id).second)
            fault("a picture is made of itself");
        const auto found = layout.items_.find(id);
        if (found == layout.items_.end())
            fault("a picture refers to an item that is not there");
        const Item &item = found->second;
        Size size;
        std::size_t bytes = 0;
        // Picks the cost by item type. An iden item with exactly one source takes that source's
        // cost and size. Any other type costs 0, with a 0 x 0 size.
        if (item.type == "hvc1" || item.type == "av01")
            bytes = coded(item, size);
        else if (item.type == "grid")
            bytes = grid(item, size);
        else if (item.type == "iovl")
            bytes = overlay(item, size);
        else if (item.type == "iden" && item.derivedFrom.size() == 1)
            bytes = cost(item.derivedFrom[0], &size);
        // Anything else libheif does not decode, and refuses before allocating.
        for (const auto &[alphaId, alpha] : layout.items_) {
            // Each item that names this one as its alpha source adds its own cost, unless it is
            // already on the chain.
            if (alpha.alphaOf == id && !path.count(alphaId))
                bytes = add(bytes, cost(alphaId));
        }
        path.erase(id);
        if (made)
            *made = size;
        return bytes;
    }

    // Throws the resource error instead of wrapping, so a total is either exact or refused.
    static std::size_t add(std::size_t a, std::size_t b)
    {
        if (b > std::numeric_limits<std::size_t>::max() - a)
            tooMuch();
        return a + b;
    }

    // The 64-bit product of two 32-bit sides cannot wrap, so only the multiply by perPixel is
    // checked. A 4000 x 3000 coded picture at 20 bytes per pixel gives 240,000,000.
    static std::size_t pixelBytes(Size size, std::size_t perPixel)
    {
        const std::uint64_t pixels = std::uint64_t{size.width} * size.height;
        if (pixels > std::numeric_limits<std::size_t>::max() / perPixel)
            tooMuch();
        return static_cast<std::size_t>(pixels) * perPixel;
    }

    std::size_t coded(const Item &item, Size &size)
    {
        // Bounded separately from the visits, by kMaxHeifTiles.
        if (++codedPictures > kMaxHeifTiles)
            tooMuch();
        const bool hevc = item.type == "hvc1";
        const Property *config = layout.property(item, hevc ? "hvcC" : "av1C");
        std::vector<FileRange> data;
        for (const FileRange &extent : item.extents) {
            // These lengths are summed over every coded picture and held to the file size. Tiles
            // whose extents all point at the same bytes exceed it quickly.
            codedData += extent.length;
            if (codedData > static_cast<std::uint64_t>(layout.fileSize_))
                tooMuch(); // tiles that share their data: each decode reads and decodes it all
            // idat extents outside the box are dropped without a fault here, whereas itemData
            // faults on them.
            if (item.construction == 0)
                data.push_back(extent);
            else if (extent.offset <= layout.idatSize_ &&
                     extent.length <= layout.idatSize_ - extent.offset)
                data.push_back({layout.idatOffset_ + extent.offset, extent.length});
        }
        const CodedPictureFacts facts = scanCodedPicture(
            hevc ? HeifCodec::Hevc : HeifCodec::Av1,
            config ? std::span<const std::uint8_t>(config->body) : std::span<const std::uint8_t>(),
            layout.fd_, std::move(data));
        // A still item whose data begins two or more pictures faults.
        if (facts.pictures > 1)
            fault("a still picture coded as " + std::to_string(facts.pictures) + " pictures");
        if (item.claimed) {
            const Size claimed = *item.claimed;
            // The coded size may exceed the claim by up to kCodedPadding on each side: a claim of
            // 1000 x 750 allows up to 1064 x 814. The sum is taken in 64 bits, so a claim near the
            // 32-bit limit does not wrap.
            if (facts.width > std::uint64_t{claimed.width} + kCodedPadding ||
                facts.height > std::uint64_t{claimed.height} + kCodedPadding)
                fault("a picture of " + sizeText(claimed.width, claimed.height) + " is coded as " +
                      sizeText(facts.width, facts.height));
        }
        size = {facts.width, facts.height};
        // When the scan found no parameter set, the claim is used instead. Without a claim the
        // size is 0 x 0, which costs nothing.
        if (size.width == 0 || size.height == 0)
            size = item.claimed.value_or(Size{});
        see(size);
        return pixelBytes(size, kCodedBytesPerPixel);
    }

    // The canvas a grid or an overlay composes must be the size its picture claims: libheif
    // allocates the one and reports the other. libheif 1.15 itself writes the claim of a
    // picture it turns by a quarter with its sides swapped.
    Size canvas(const Item &item, std::uint64_t width, std::uint64_t height)
    {
        // Both sides must be nonzero and must match the claim in either orientation: a claim of
        // 3000 x 4000 accepts a canvas of 4000 x 3000.
        if (width == 0 || height == 0)
            fault("a picture composed on an empty canvas");
        const auto is = [&](std::uint64_t w, std::uint64_t h) {
            return item.claimed->width == w && item.claimed->height == h;
        };
        if (!item.claimed || !(is(width, height) || is(height, width)))
            fault("a picture of " +
                  (item.claimed ? sizeText(item.claimed->width, item.claimed->height)
                                : std::string("no size")) +
                  " is composed on a canvas of " + sizeText(width, height));
        // The sides were read from at most four bytes each, so they fit 32 bits.
        const Size size{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        see(size);
        return size;
    }

    // The grid descriptor is a version byte, then flags whose bit 0 selects 32-bit sides over
    // 16-bit ones. Rows and columns follow, each stored less one, then the canvas width and
    // height. Twelve bytes hold the largest form.
    std::size_t grid(const Item &item, Size &size)
    {
        const std::vector<std::uint8_t> descriptor = layout.itemData(item, 12);
        Fields fields({descriptor.data(), descriptor.size()});
        fields.take(1);
        const int sideBytes = (fields.take(1) & 1) ? 4 : 2;
        const std::uint64_t rows = fields.take(1) + 1;
        const std::uint64_t columns = fields.take(1) + 1;
        const std::uint64_t width = fields.take(sideBytes);
        const std::uint64_t height = fields.take(sideBytes);
        size = canvas(item, width, height);
        // rows and columns are each 1 to 256, so the product is at most 65536.
        if (item.derivedFrom.size() != rows * columns)
            fault("a grid of " + sizeText(columns, rows) + " tiles has " +
                  std::to_string(item.derivedFrom.size()));
        std::size_t largestTile = 0;
        std::optional<Size> tileSize;
        for (const std::uint32_t tile : item.derivedFrom) {
            Size made;
            // Every tile is walked for its cost, but only the largest cost is kept. found is valid
            // below, because cost() faults on a missing id.
            largestTile = std::max(largestTile, cost(tile, &made));
            const auto found = layout.items_.find(tile);
            // A tile's claim is compared when it has one; otherwise the size its decode made is
            // used. All tiles must agree.
            const Size claimed = found->second.claimed.value_or(made);
            if (tileSize &&
                (claimed.width != tileSize->width || claimed.height != tileSize->height))
                fault("the tiles of a grid differ in size");
            tileSize = claimed;
        }
        // The tiles cover the canvas, and only the last of each row or column may reach past it.
        const auto covers = [](std::uint64_t count, std::uint64_t tile, std::uint64_t side) {
            // Three columns of 512 cover 1400, since 1536 ≥ 1400 and 1024 < 1400. They do not
            // cover 1000, because two columns already reach 1024. tileSize is set by now, since
            // the count check made the tile list nonempty.
            return tile > 0 && count * tile >= side && (count - 1) * tile < side;
        };
        if (!covers(columns, tileSize->width, width) || !covers(rows, tileSize->height, height))
            fault("a grid of " + sizeText(columns, rows) + " tiles of " +
                  sizeText(tileSize->width, tileSize->height) + " is not a canvas of " +
                  sizeText(width, height));
        // The cost is the canvas plus the largest tile once for each tile decoded at the same
        // time, never counting more than the grid's tile count. A grid of two tiles adds the
        // largest tile twice, even if more decodes could run.
        std::size_t bytes = pixelBytes(size, kCanvasBytesPerPixel);
        for (std::uint64_t i = 0;
             i < std::min<std::uint64_t>(kHeifTileDecodesAtOnce, rows * columns); ++i)
            bytes = add(bytes, largestTile);
        return bytes;
    }

    // The overlay description is a version byte, then flags whose bit 0 selects 32-bit sides.
    // Eight bytes of fill colour follow, then the canvas width and height.
    std::size_t overlay(const Item &item, Size &size)
    {
        const std::vector<std::uint8_t> description = layout.itemData(item, 16);
        Fields fields({description.data(), description.size()});
        fields.take(1);
        const int sideBytes = (fields.take(1) & 1) ? 4 : 2;
        fields.skip(8); // the fill colour
        const std::uint64_t width = fields.take(sideBytes);
        const std::uint64_t height = fields.take(sideBytes);
        size = canvas(item, width, height);
        // The pictures are decoded one after the other.
        std::size_t largest = 0;
        for (const std::uint32_t layer : item.derivedFrom)
            largest = std::max(largest, cost(layer));
        // The cost is the canvas plus only the costliest layer, since no two layers are held at
        // once.
        return add(pixelBytes(size, kCanvasBytesPerPixel), largest);
    }
};

// Throws the fault kept by read() first, so a damaged table is reported only when a cost is asked
// for. Each call makes a fresh walk. The result adds kDecoderState and reports the longest side
// seen on any canvas or coded picture.
HeifDecodeCost HeifLayout::cost(std::uint32_t item) const
{
    if (fault_)
        throw Error(*fault_);
    // The walk starts with an empty chain and zero counts.
    Walk walk{.layout = *this, .path = {}};
    const std::size_t bytes = walk.cost(item);
    return {Walk::add(bytes, kDecoderState), walk.longestSide};
}

} // namespace quorvant
