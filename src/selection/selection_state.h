// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "thumbnail_grid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvant {

// Names one thumbnail (a frame with its picture) for as long as the window keeps it. The
// selection hands them out; the window keeps the widgets under them.
using ThumbnailId = std::uint64_t;

// What building the thumbnail set needs from the window: the file system and the widgets.
class ThumbnailMaker
{
public:
    virtual ~ThumbnailMaker() = default;
    // Whether the entry names a file that is there; a folder does not count.
    virtual bool isFile(const std::string &path) = 0;
    // Makes an empty thumbnail for list index `index` at `place` in the visible area.
    virtual void make(ThumbnailId id, std::size_t index, ThumbnailGrid::Place place) = 0;
    // Loads the entry's picture into the thumbnail. An error ends the building: the thumbnail
    // stays in its slot with no picture, and later entries get none.
    virtual void load(ThumbnailId id, const std::string &path) = 0;
    // Removes a thumbnail of the set a new one replaces, and whatever is still being done for
    // its picture.
    virtual void release(ThumbnailId id) = 0;
};

// The main window's selection state, without a widget in sight: the single file, the mode, the
// list of a multiple selection and the slots of its thumbnails. The window's handlers tell it
// what the user did; the Resize run reads it.
class SelectionState
{
public:
    // The single source file (a full path); "" until one is chosen.
    const std::string &CurrentFile() const { return currentFile_; }
    bool MultiMode() const { return multiMode_; }
    // The full paths of the last multiple selection, in the dialog's order.
    const std::vector<std::string> &FileList() const { return fileList_; }
    // The number of slots of the current thumbnail set.
    std::int32_t ThumbCount() const { return static_cast<std::int32_t>(slots_.size()); }
    // Slot i belongs to entry i of the list the set was built for; empty where no thumbnail
    // was built for it.
    const std::vector<std::optional<ThumbnailId>> &thumbnailSlots() const { return slots_; }

    // "Select File ...": single mode from the press on, whatever the dialog then returns.
    void singleSelectionStarts() { multiMode_ = false; }
    // The dialog returned `path`: it is the source from now on, before its picture is loaded.
    void singleFileChosen(const std::string &path) { currentFile_ = path; }

    // "Select Multiple Files ...": multiple mode and an empty list from the press on.
    void multipleSelectionStarts();
    // The dialog returned these paths; existing or not, they are the list.
    void multipleFilesChosen(std::vector<std::string> paths)
    {
        fileList_ = std::move(paths);
        subfolders_.clear();
    }
    // Pictures found under a folder join the list as they are found, each with the folder
    // below the destination that its output goes into (RunRequest::subfolders).
    void multipleFileFound(std::string path, std::string subfolder);

    // Builds the thumbnail set for FileList. Nothing changes for an empty list. Otherwise the
    // earlier set goes first, each of its thumbnails handed to the maker's release in slot
    // order, so the window shows exactly the photos a Resize works on and many selections hold
    // no more than the last. Then there is one empty slot per entry, and each entry that names
    // a file gets a new thumbnail in its slot, laid out by ThumbnailGrid, until the maker's load
    // fails (its error goes on to the caller).
    void buildThumbnails(ThumbnailMaker &maker);
    // Builds the thumbnails of the entries that joined the list since the set was last built
    // or extended, placed on after the others; the earlier ones stay.
    void extendThumbnails(ThumbnailMaker &maker);

    // The thumbnail whose highlight a click on a picture with this tag toggles: the one in the
    // slot of that index. Nothing when the tag has no slot in the current set or its slot is
    // empty.
    std::optional<ThumbnailId> thumbnailForTag(int tag) const;

    // Cancel: empties the set and hands back what its slots held, in slot order, for release.
    std::vector<ThumbnailId> releaseThumbnails();

    // The files a Resize works on: the list in multiple mode, else the single file ("" when
    // none was ever chosen, which the run then fails to open).
    std::vector<std::string> runSources() const;
    // Where their outputs go below the destination, one each; empty when every output goes
    // into the destination itself.
    std::vector<std::string> runSubfolders() const;
    // The run has come to `source`: it is the current file from now on, so after a run it
    // names the last file worked on, or the one that failed.
    void runReached(const std::string &source) { currentFile_ = source; }

private:
    std::string currentFile_;
    bool multiMode_ = false;
    std::vector<std::string> fileList_;
    // Beside fileList_ once a folder's pictures joined it; empty otherwise.
    std::vector<std::string> subfolders_;
    std::vector<std::optional<ThumbnailId>> slots_;
    ThumbnailGrid grid_;
    ThumbnailId lastId_ = 0;
};

// The number of photos chosen, as the window shows it: "1 photo", "1,234 photos".
std::string photoCountText(std::size_t count);

} // namespace quorvant
