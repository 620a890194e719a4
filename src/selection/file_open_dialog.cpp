#include "file_open_dialog.h"

#include <utility>

namespace quorvant {

FileOpenDialog::FileOpenDialog(std::unique_ptr<FileChooser> chooser) : chooser_(std::move(chooser))
{
}

FileOpenDialog::~FileOpenDialog() = default;

const std::vector<std::string> &FileOpenDialog::filterPatterns()
{
    static const std::vector<std::string> patterns{"*.jpg", "*.jpe", "*.jpeg"};
    return patterns;
}

bool FileOpenDialog::execute()
{
    if (!chooser_)
        return false;
    std::optional<std::vector<std::string>> chosen =
        chooser_->choose({kFilterName, filterPatterns(), multiSelect_, fileName_, folderMode_});
    // A dialog that hands back no path has not delivered a choice.
    if (!chosen || chosen->empty())
        return false;
    files_ = std::move(*chosen);
    fileName_ = files_.front();
    return true;
}

} // namespace quorvant
