// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "picture_reader.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string_view>

namespace quorvant {

class SourceFile;

// A short list written as one text of words separated by single spaces ("jpg jpe jpeg"), read
// word by word: a row of a table stays one line, and the list needs no array of its own.
class Words
{
public:
    class Iterator
    {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;

        constexpr Iterator() = default;
        constexpr explicit Iterator(std::string_view rest) : rest_(rest) {}

        constexpr std::string_view operator*() const { return rest_.substr(0, rest_.find(' ')); }
        constexpr Iterator &operator++()
        {
            const std::size_t space = rest_.find(' ');
            rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
            return *this;
        }
        constexpr Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        // Positions in one text: what is left of it tells them apart.
        constexpr bool operator==(const Iterator &other) const
        {
            return rest_.size() == other.rest_.size();
        }

    private:
        std::string_view rest_;
    };

    constexpr Words(const char *text) : text_(text) {}

    constexpr Iterator begin() const { return Iterator(text_); }
    constexpr Iterator end() const { return Iterator(); }
    constexpr std::string_view front() const { return *begin(); }

private:
    std::string_view text_;
};

// One picture format that Quorvant reads: everything the program knows of it, in one row of the
// table in readers.cpp. Every list of formats is made from the rows: the file dialog's filter,
// the extensions the window's loader takes, the names outputs get, the command line's help, bash
// completion, the desktop entry's and the service menu's MIME types and the metainfo's.
struct PictureFormat
{
    // What users call it: "PNG".
    std::string_view label;
    // Its file name extensions, lower case and without the dot.
    Words extensions;
    // Its MIME types, as the desktop's shared MIME database names them.
    Words mimeTypes;
    // Whether a file beginning with `head` (fewer bytes for a shorter file) is of this format.
    bool (*recognises)(std::span<const std::uint8_t> head);
    std::unique_ptr<PictureReader> (*open)(const SourceFile &, const DecodeControl &);
    // For a picture drawn into a box: a reader that may hand out a smaller picture; nullptr
    // where the format offers none (open serves).
    std::unique_ptr<PictureReader> (*openForBox)(const SourceFile &, const DecodeControl &, int,
                                                 int) = nullptr;
    // The window reads it with the JPEG decoder itself rather than its reader: the header as the
    // codec reports it, a box decode scaled down by the codec, and a progressive file's first
    // scans drawn as a first look while the rest arrives.
    bool displayDecodesAsJpeg = false;
};

// Every format, in the order lists of them show them, JPEG first.
std::span<const PictureFormat> pictureFormats();

// JPEG: the format of every output, and the reader of whatever no format recognises, which the
// codec refuses in its own words.
const PictureFormat &jpegFormat();

// The format of the file beginning with `head`: the row that recognises it, or JPEG.
const PictureFormat &formatOf(std::span<const std::uint8_t> head);
// The same for the first kPictureHeadBytes of `source`.
const PictureFormat &formatOf(const SourceFile &source);

// The format that names its files with `extension` (without the dot, in any case); nullptr for
// none. Which reader reads a file is decided by its content, never by its name.
const PictureFormat *formatOfExtension(std::string_view extension);

} // namespace quorvant
