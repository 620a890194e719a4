// SPDX-License-Identifier: GPL-3.0-or-later
// The lists of formats in the files a desktop reads, as the build made them, against the readers'
// table: each names every format the programs read, and no other.

#include "resize/picture_formats.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quorvant {
namespace {

std::vector<std::string> tableMimeTypes()
{
    std::vector<std::string> types;
    for (const PictureFormat &format : pictureFormats()) {
        for (std::string_view type : format.mimeTypes)
            types.emplace_back(type);
    }
    return types;
}

std::string generated(const std::string &name)
{
    return std::string(QUORVANT_PACKAGING_DIR) + "/" + name;
}

std::string textOf(const std::string &path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value of `key` in the [Desktop Entry] group of a desktop file.
std::string desktopValue(const std::string &path, const std::string &key)
{
    std::istringstream lines(textOf(path));
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("["))
            inEntry = line == "[Desktop Entry]";
        else if (inEntry && line.starts_with(key + "="))
            return line.substr(key.size() + 1);
    }
    return "(no " + key + ")";
}

TEST(FormatLists, DesktopEntryServiceMenuAndMetainfoNameEveryMimeType)
{
#ifndef QUORVANT_APP_ID
    GTEST_SKIP() << "built without the window: no desktop entry";
#else
    std::string list;
    for (const std::string &type : tableMimeTypes())
        list += type + ";";
    EXPECT_EQ(desktopValue(generated(QUORVANT_APP_ID ".desktop"), "MimeType"), list);
    // The service menu offers itself for folders too: the window takes them whole.
    EXPECT_EQ(desktopValue(generated("quorvant-servicemenu.desktop"), "MimeType"),
              list + "inode/directory;");

    const std::string metainfo = textOf(generated(QUORVANT_APP_ID ".metainfo.xml"));
    std::vector<std::string> provided;
    const std::string open = "<mediatype>", close = "</mediatype>";
    for (std::size_t at = metainfo.find(open); at != std::string::npos;
         at = metainfo.find(open, at + 1)) {
        const std::size_t start = at + open.size();
        provided.push_back(metainfo.substr(start, metainfo.find(close, start) - start));
    }
    EXPECT_EQ(provided, tableMimeTypes());
#endif
}

// A file of each extension, in lower and in upper case, is offered as a photo; files of other
// names (one named like an extension, without a dot, among them) are not.
TEST(FormatLists, CompletionOffersThePhotosOfEveryExtension)
{
    if (!test::haveProgram("bash"))
        GTEST_SKIP() << "no bash";
    test::TempDir dir;
    std::vector<std::string> photos;
    for (const PictureFormat &format : pictureFormats()) {
        for (std::string_view extension : format.extensions) {
            std::string upper(extension);
            std::ranges::transform(upper, upper.begin(), [](char c) { return c - 'a' + 'A'; });
            photos.push_back("a." + std::string(extension));
            photos.push_back("B." + upper);
        }
    }
    for (const std::string &name : photos)
        test::writeFile(dir.file(name), {});
    for (const char *other : {"notes.txt", "g.bmp", "jpg", "a.jpg.txt", "png-"})
        test::writeFile(dir.file(other), {});

    const auto r = test::runCommand(
        {"bash", "-c",
         "source \"$1\" && cd \"$3\" && COMP_WORDS=(quorvant-resize --percent 50 '') && "
         "COMP_CWORD=3 && _quorvant_resize \"$2\" '' 50 && printf '%s\\n' \"${COMPREPLY[@]}\"",
         "bash", generated("quorvant-resize.bash"), test::binDir() + "/quorvant-resize",
         dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        offered.push_back(line);
    std::ranges::sort(offered);
    std::ranges::sort(photos);
    EXPECT_EQ(offered, photos);
}

} // namespace
} // namespace quorvant
