// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_open_dialog.h"

#include <utility>

namespace quorvant {

FileOpenDialog::FileOpenDialog(std::unique_ptr<FileChooser> chooser) : chooser_(std::move(chooser))
{
}

FileOpenDialog::~FileOpenDialog() = default;

const std::vector<FileFilter> &FileOpenDialog::filters()
{
    static const std::vector<FileFilter> filters{
        {"Pictures",
         {"*.jpg", "*.jpeg", "*.jpe", "*.heic", "*.heif", "*.avif", "*.png", "*.webp"}},
        {"Jpeg", {"*.jpg", "*.jpe", "*.jpeg"}},
    };
    return filters;
}

bool FileOpenDialog::execute()
{
    if (!chooser_)
        return false;
    std::optional<std::vector<std::string>> chosen =
        chooser_->choose({filters(), multiSelect_, fileName_, folderMode_});
    // A dialog that hands back no path has not delivered a choice.
    if (!chosen || chosen->empty())
        return false;
    files_ = std::move(*chosen);
    fileName_ = files_.front();
    return true;
}

} // namespace quorvant
