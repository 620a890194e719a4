#include "selection_state.h"

#include <algorithm>
#include <cstdint>

namespace quorvant {

void SelectionState::multipleSelectionStarts()
{
    multiMode_ = true;
    fileList_.clear();
}

void SelectionState::buildThumbnails(ThumbnailMaker &maker)
{
    if (fileList_.empty())
        return;
    for (const ThumbnailId id : releaseThumbnails())
        maker.release(id);
    // ThumbCount is a 32-bit count; no dialog returns that many names.
    const std::size_t count = std::min<std::size_t>(fileList_.size(), INT32_MAX);
    slots_.resize(count);
    ThumbnailGrid grid;
    for (std::size_t i = 0; i < count; ++i) {
        if (!maker.isFile(fileList_[i]))
            continue;
        const ThumbnailId id = ++lastId_;
        maker.make(id, i, grid.place(static_cast<int>(i)));
        // In its slot before the load, which may fail and end the building.
        slots_[i] = id;
        maker.load(id, fileList_[i]);
    }
}

std::optional<ThumbnailId> SelectionState::thumbnailForTag(int tag) const
{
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

} // namespace quorvant
