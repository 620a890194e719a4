// SPDX-License-Identifier: GPL-3.0-or-later
// quorvant-format-lists TEMPLATE OUTPUT: writes TEMPLATE to OUTPUT with the lists of the formats
// Quorvant reads filled in from the readers' table, so that the files a desktop reads (the
// desktop entry, the service menu, the metainfo, bash completion) name every format the
// programs take and no other. The build runs it; nothing of it is installed.
//
//   {{mime-types}}  every MIME type, each followed by ";" (a desktop entry's list)
//   {{mime-type}}   the line holding it, written once for each MIME type
//   {{extensions}}  every file name extension, lower case, separated by spaces

#include "resize/picture_formats.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using quorvant::PictureFormat;
using quorvant::pictureFormats;

std::vector<std::string> mimeTypes()
{
    std::vector<std::string> types;
    for (const PictureFormat &format : pictureFormats()) {
        for (std::string_view type : format.mimeTypes)
            types.emplace_back(type);
    }
    return types;
}

std::string extensions()
{
    std::string words;
    for (const PictureFormat &format : pictureFormats()) {
        for (std::string_view extension : format.extensions)
            (words += words.empty() ? "" : " ") += extension;
    }
    return words;
}

// `line` with every `token` in it replaced by `value`.
std::string replaced(std::string line, const std::string &token, const std::string &value)
{
    for (std::size_t at = line.find(token); at != std::string::npos;
         at = line.find(token, at + value.size()))
        line.replace(at, token.size(), value);
    return line;
}

// The lines `line` stands for; throws a message for a token no list answers to.
std::string expanded(const std::string &line)
{
    std::string text;
    if (line.find("{{mime-type}}") != std::string::npos) {
        for (const std::string &type : mimeTypes())
            text += replaced(line, "{{mime-type}}", type) + "\n";
        return text;
    }
    std::string types;
    for (const std::string &type : mimeTypes())
        types += type + ";";
    text = replaced(replaced(line, "{{mime-types}}", types), "{{extensions}}", extensions());
    if (text.find("{{") != std::string::npos)
        throw std::runtime_error("unknown list in '" + line + "'");
    return text + "\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::cerr << "usage: quorvant-format-lists TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    std::string text;
    try {
        for (std::string line; std::getline(in, line);)
            text += expanded(line);
    } catch (const std::runtime_error &e) {
        std::cerr << argv[1] << ": " << e.what() << "\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    if (!(out << text) || !out.flush()) {
        std::cerr << argv[2] << ": cannot be written\n";
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
