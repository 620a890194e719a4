// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_open_dialog.h"

#include "resize/picture_formats.h"

#include <utility>

namespace quorvant {

namespace {

// A pattern "*.<extension>" for each extension of `format`.
void addPatterns(std::vector<std::string> &patterns, const PictureFormat &format)
{
    for (std::string_view extension : format.extensions)
        patterns.push_back("*." + std::string(extension));
}

std::vector<FileFilter> filtersOfFormats()
{
    // "Pictures" comes first in the list, so it is the file type the dialog opens on.
    FileFilter pictures{"Pictures", {}};
    for (const PictureFormat &format : pictureFormats())
        addPatterns(pictures.patterns, format);
    FileFilter jpeg{"Jpeg", {}};
    addPatterns(jpeg.patterns, jpegFormat());
    return {pictures, jpeg};
}

} // namespace

FileOpenDialog::FileOpenDialog(std::unique_ptr<FileChooser> chooser) : chooser_(std::move(chooser))
{
}

FileOpenDialog::~FileOpenDialog() = default;

const std::vector<FileFilter> &FileOpenDialog::filters()
{
    // The list is built once, on the first call, and shared by every dialog after that.
    static const std::vector<FileFilter> filters = filtersOfFormats();
    return filters;
}

bool FileOpenDialog::execute()
{
    // Without a chooser there is no dialog to show, and that counts as no choice.
    if (!chooser_)
        return false;
    std::optional<std::vector<std::string>> chosen =
        chooser_->choose({filters(), multiSelect_, fileName_, folderMode_});
    // A dialog that hands back no path has not delivered a choice.
    if (!chosen || chosen->empty())
        return false;
    files_ = std::move(*chosen);
    // The first path becomes the name proposed next time, so the next dialog opens in that file's
    // folder.
    fileName_ = files_.front();
    return true;
}

} // namespace quorvant
