// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "selection/selection_state.h"

#include <functional>
#include <string>
#include <unordered_map>

namespace quorvant {

class PictureDecodes;
class PictureView;
class ScrollBox;
class ThumbnailFrame;

// The widgets of a multiple selection's thumbnails: for each thumbnail the selection state
// makes, a frame with its picture in the scroll box, drawn by the decodes, gone when the state
// releases it. The state decides which thumbnails there are and where; this makes them seen.
class ThumbnailWidgets : public ThumbnailMaker
{
public:
    // `clicked` runs for a click on a thumbnail's picture that has loaded.
    ThumbnailWidgets(SelectionState &selection, ScrollBox &box, PictureDecodes &decodes,
                     std::function<void(const PictureView *picture)> clicked);

    // Builds the set for the selection's list (SelectionState::buildThumbnails), from the top
    // left of the box.
    void build();
    // Adds the thumbnails of the entries that joined the list since (extendThumbnails).
    void extend();
    // Releases the whole set.
    void clear();
    // Back to the box's top left. A hidden box learns that its content has shrunk only when it
    // is shown: its bars may still be scrolled over an earlier set.
    void scrollToStart();
    // Highlights the frame of thumbnail `id`, or takes its highlight away.
    void toggleHighlight(ThumbnailId id);

    // ThumbnailMaker
    bool isFile(const std::string &path) override;
    void make(ThumbnailId id, std::size_t index, ThumbnailGrid::Place place) override;
    void load(ThumbnailId id, const std::string &path) override;
    void release(ThumbnailId id) override;

private:
    // A thumbnail of the grid: its frame, and the picture inside it.
    struct Thumbnail
    {
        ThumbnailFrame *frame = nullptr;
        PictureView *picture = nullptr;
    };

    SelectionState &selection_;
    ScrollBox &box_;
    PictureDecodes &decodes_;
    std::function<void(const PictureView *)> clicked_;
    std::unordered_map<ThumbnailId, Thumbnail> thumbnails_;
};

} // namespace quorvant
