// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvant {

struct RunRequest;

// What a name pattern's tokens stand for, for one photo of a run.
struct NameFields
{
    std::string name; // {name}: the source's file name without its extension
    // {ext}: the output's extension, without the ".": the source's own (what follows the last
    // "." of its name) for a JPEG, "jpg" for a picture of another format.
    std::string extension;
    int width = 0; // {width}, {height}: the output's size in pixels
    int height = 0;
    std::size_t position = 1; // {n}: the photo's place in the run, from 1
};

// The fields of a source path; its size left at 0.
NameFields nameFieldsOf(const std::string &sourcePath);

// What is wrong with a pattern, for the user; empty when it can name outputs. A pattern names a
// file, not a path: a "/" in it, an unknown token, a brace that opens no token, or a pattern
// that makes no name is refused.
std::string namePatternProblem(std::string_view pattern);

// The pattern uses {width} or {height}, which only a photo's header tells.
bool patternNeedsSize(std::string_view pattern);

// The file name the (valid) pattern gives a photo. A token's value never makes a path: a "/"
// in it becomes "_", and a name of "." or ".." (which would name a folder) gets a "_" in front.
std::string nameFromPattern(std::string_view pattern, const NameFields &fields);

// The longest file name a folder takes, in bytes.
inline constexpr std::size_t kLongestFileName = NAME_MAX;

// `path` with " (k)" before its extension: "/out/a.jpg", 2 gives "/out/a (2).jpg". Where the
// file name would grow past kLongestFileName, its stem is cut to make room for the number, as
// file managers do: at the start of a UTF-8 character, keeping the extension (unless the
// extension alone leaves no room, when the whole name is cut).
std::string numberedPath(const std::string &path, int k);

// Where each photo of the request is meant to go, before existing files are looked at: the
// source's own name, or the settings' pattern, in the destination folder, with "Copy " in front
// where that would be the source itself. A pattern with {width} or {height} reads each photo's
// header; a photo whose size cannot be told gets an empty path (its resize fails on the same
// header, before any output is made).
std::vector<std::string> wantedOutputs(const RunRequest &request);

} // namespace quorvant
