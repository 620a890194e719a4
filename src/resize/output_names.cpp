// SPDX-License-Identifier: GPL-3.0-or-later
#include "output_names.h"

#include "base/error.h"
#include "batch.h"
#include "output_plan.h"
#include "picture_names.h"
#include "picture_reader.h"
#include "source_file.h"

#include <array>
#include <memory>
#include <optional>

namespace quorvant {

namespace {

enum class Token { Name, Extension, Width, Height, Position };

constexpr std::array<std::pair<std::string_view, Token>, 5> kTokens{{
    {"{name}", Token::Name},
    {"{ext}", Token::Extension},
    {"{width}", Token::Width},
    {"{height}", Token::Height},
    {"{n}", Token::Position},
}};

std::optional<Token> tokenAt(std::string_view pattern, std::size_t at, std::size_t &length)
{
    for (const auto &[text, token] : kTokens) {
        if (pattern.substr(at).starts_with(text)) {
            length = text.size();
            return token;
        }
    }
    return std::nullopt;
}

// A value goes into a name as text, never as a step of a path.
std::string asNamePart(std::string value)
{
    for (char &c : value) {
        if (c == '/')
            c = '_';
    }
    return value;
}

std::string valueOf(Token token, const NameFields &fields)
{
    switch (token) {
    case Token::Name:
        return asNamePart(fields.name);
    case Token::Extension:
        return asNamePart(fields.extension);
    case Token::Width:
        return std::to_string(fields.width);
    case Token::Height:
        return std::to_string(fields.height);
    case Token::Position:
        return std::to_string(fields.position);
    }
    return {};
}

// The output size of one photo by the request's rule; none when its header cannot be read or
// the rule refuses it (the resize then fails with the reason, at the photo's turn).
std::optional<PixelSize> outputSizeOf(const std::string &source, const RunRequest &request)
{
    try {
        const SourceFile file(source);
        if (file.empty())
            return std::nullopt;
        const std::unique_ptr<PictureReader> reader =
            openPicture(file, {.budget = request.settings.budget,
                               .ignoreOrientation = request.settings.ignoreOrientation});
        const PictureFacts &facts = reader->facts();
        return request.target.sizeFor({facts.displayedWidth(), facts.displayedHeight()});
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// The length of the longest start of `text` within `bytes` bytes that cuts no UTF-8 character
// in two. A name that is not UTF-8 there is cut at `bytes`: there is no character to keep whole.
std::size_t utf8Prefix(std::string_view text, std::size_t bytes)
{
    if (bytes >= text.size())
        return text.size();
    const auto continues = [&](std::size_t at) {
        return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    std::size_t cut = bytes;
    // A character takes at most four bytes: back over at most three that continue one.
    for (int back = 0; back < 3 && cut > 0 && continues(cut); ++back)
        --cut;
    return continues(cut) ? bytes : cut;
}

} // namespace

NameFields nameFieldsOf(const std::string &sourcePath)
{
    const std::string file = fileNameOf(sourcePath);
    const auto dot = file.rfind('.');
    // A leading "." marks a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0)
        return {.name = file, .extension = {}};
    // The output is a JPEG: a HEIC's copy is not to be named ".HEIC".
    const std::string output = outputFileName(file);
    return {.name = file.substr(0, dot), .extension = output.substr(output.rfind('.') + 1)};
}

std::string namePatternProblem(std::string_view pattern)
{
    if (pattern.empty())
        return "a name pattern must not be empty";
    if (pattern.find('/') != std::string_view::npos)
        return "a name pattern names a file, not a folder: no \"/\" in '" + std::string(pattern) +
               "'";
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '{') {
            std::size_t length = 0;
            if (!tokenAt(pattern, at, length))
                return "unknown token in name pattern '" + std::string(pattern) +
                       "' (tokens: {name} {ext} {width} {height} {n})";
            at += length - 1;
        } else if (pattern[at] == '}') {
            return "a '}' outside a token in name pattern '" + std::string(pattern) + "'";
        }
    }
    if (pattern == "." || pattern == "..")
        return "a name pattern must make a file name, not '" + std::string(pattern) + "'";
    return {};
}

bool patternNeedsSize(std::string_view pattern)
{
    return pattern.find("{width}") != std::string_view::npos ||
           pattern.find("{height}") != std::string_view::npos;
}

std::string nameFromPattern(std::string_view pattern, const NameFields &fields)
{
    std::string name;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        std::size_t length = 0;
        if (const auto token = pattern[at] == '{' ? tokenAt(pattern, at, length) : std::nullopt) {
            name += valueOf(*token, fields);
            at += length - 1;
        } else {
            name += pattern[at];
        }
    }
    // "{name}" of a source called "..jpg" is "."; an empty name would be the folder itself.
    if (name.empty() || name == "." || name == "..")
        name = "_" + name;
    return name;
}

std::string numberedPath(const std::string &path, int k)
{
    const std::string file = fileNameOf(path);
    const std::string folder = path.substr(0, path.size() - file.size());
    const std::string number = " (" + std::to_string(k) + ")";
    const auto dot = file.rfind('.');
    // A leading "." marks a hidden file, not an extension.
    const std::size_t stemEnd = dot == std::string::npos || dot == 0 ? file.size() : dot;
    std::string_view stem = std::string_view(file).substr(0, stemEnd);
    std::string_view extension = std::string_view(file).substr(stemEnd);
    if (stem.size() + number.size() + extension.size() > kLongestFileName) {
        // What follows a "." that leaves no room for the stem is no extension worth keeping.
        if (number.size() + extension.size() >= kLongestFileName) {
            stem = file;
            extension = {};
        }
        stem =
            stem.substr(0, utf8Prefix(stem, kLongestFileName - number.size() - extension.size()));
    }
    return folder + std::string(stem) + number + std::string(extension);
}

std::vector<std::string> wantedOutputs(const RunRequest &request)
{
    checkSubfolders(request.sources, request.subfolders);
    const std::string &pattern = request.settings.names;
    std::vector<std::string> outputs;
    outputs.reserve(request.sources.size());
    for (std::size_t i = 0; i < request.sources.size(); ++i) {
        const std::string &source = request.sources[i];
        const std::string folder = outputFolderPath(
            request.folderPath, request.subfolders.empty() ? "" : request.subfolders[i]);
        if (pattern.empty()) {
            outputs.push_back(outputPathFor(source, folder));
            continue;
        }
        NameFields fields = nameFieldsOf(source);
        fields.position = i + 1;
        if (patternNeedsSize(pattern)) {
            const auto size = outputSizeOf(source, request);
            if (!size) {
                outputs.emplace_back();
                continue;
            }
            fields.width = size->width;
            fields.height = size->height;
        }
        outputs.push_back(outputPathFor(source, folder, nameFromPattern(pattern, fields)));
    }
    return outputs;
}

} // namespace quorvant
