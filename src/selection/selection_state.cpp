// SPDX-License-Identifier: GPL-3.0-or-later
#include "selection_state.h"

#include <algorithm>
#include <cstdint>

namespace quorvant {

// Clearing subfolders_ here keeps it from pairing the old entries' folders with the new list's
// found pictures.
void SelectionState::multipleSelectionStarts()
{
    multiMode_ = true;
    fileList_.clear();
    subfolders_.clear();
}

void SelectionState::multipleFileFound(std::string path, std::string subfolder)
{
    // Pads subfolders_ with "" up to the list's length first, so entry i keeps folder i. For
    // example, with three entries and no folders yet, the found picture's folder lands at index 3
    // after three empty ones.
    subfolders_.resize(fileList_.size());
    fileList_.push_back(std::move(path));
    subfolders_.push_back(std::move(subfolder));
}

void SelectionState::buildThumbnails(ThumbnailMaker &maker)
{
    // An empty list keeps the earlier set, its slots and its ids as they are.
    if (fileList_.empty())
        return;
    // releaseThumbnails leaves slots_ empty, so the extension below starts at slot 0 with a fresh
    // grid.
    for (const ThumbnailId id : releaseThumbnails())
        maker.release(id);
    extendThumbnails(maker);
}

void SelectionState::extendThumbnails(ThumbnailMaker &maker)
{
    // The grid restarts only for a set built from nothing; an extension carries on the rows it
    // left.
    if (slots_.empty())
        grid_ = ThumbnailGrid();
    // ThumbCount is a 32-bit count; no dialog returns that many names.
    const std::size_t count = std::min<std::size_t>(fileList_.size(), INT32_MAX);
    const std::size_t first = slots_.size();
    if (count <= first)
        return;
    slots_.resize(count);
    for (std::size_t i = first; i < count; ++i) {
        // A missing entry keeps an empty slot and takes no grid place, so the next thumbnail takes
        // the column it would have had.
        if (!maker.isFile(fileList_[i]))
            continue;
        // Ids count up from 1 and are not handed out twice by one state.
        const ThumbnailId id = ++lastId_;
        maker.make(id, i, grid_.place(static_cast<int>(i)));
        // In its slot before the load, which may fail and end the building.
        slots_[i] = id;
        maker.load(id, fileList_[i]);
    }
}

std::optional<ThumbnailId> SelectionState::thumbnailForTag(int tag) const
{
    // A negative or too large tag gives nothing; an in-range slot may itself be empty.
    if (tag < 0 || static_cast<std::size_t>(tag) >= slots_.size())
        return std::nullopt;
    return slots_[static_cast<std::size_t>(tag)];
}

std::vector<ThumbnailId> SelectionState::releaseThumbnails()
{
    std::vector<ThumbnailId> held;
    for (const std::optional<ThumbnailId> &slot : slots_) {
        if (slot)
            held.push_back(*slot);
    }
    slots_.clear();
    return held;
}

std::vector<std::string> SelectionState::runSources() const
{
    return multiMode_ ? fileList_ : std::vector<std::string>{currentFile_};
}

std::vector<std::string> SelectionState::runSubfolders() const
{
    if (!multiMode_ || subfolders_.empty())
        return {};
    std::vector<std::string> subfolders = subfolders_;
    // One entry per source, "" padding any entries beyond those with a recorded folder.
    subfolders.resize(fileList_.size());
    return subfolders;
}

std::string photoCountText(std::size_t count)
{
    std::string digits = std::to_string(count);
    // Commas go in from the right, so earlier positions stay valid: "1234567" becomes "1234,567",
    // then "1,234,567".
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    // Only 1 is singular; 0 gives "0 photos".
    return digits + (count == 1 ? " photo" : " photos");
}

} // namespace quorvant
