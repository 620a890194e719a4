// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvant {

// One entry of a file dialog's file types.
struct FileFilter
{
    std::string name;                  // "Jpeg"
    std::vector<std::string> patterns; // its patterns, e.g. "*.jpg"
    bool operator==(const FileFilter &) const = default;
};

// What the file-open dialog is asked to show.
struct FileOpenRequest
{
    // The file types, the first one chosen when the dialog opens.
    std::vector<FileFilter> filters;
    bool multiSelect = false;
    // The name proposed in the dialog: a full path, whose folder the dialog opens in; "" for
    // the platform's own choice of folder and an empty name.
    std::string fileName;
    // One folder is chosen, not files: it stands for every picture under it.
    bool folder = false;
};

// The platform's modal file-open dialog: the one seam through which the window asks the user
// for files, so tests can answer in place of the user.
class FileChooser
{
public:
    virtual ~FileChooser() = default;
    // Shows the dialog and returns when the user has closed it: the chosen full paths in the
    // dialog's order (one unless multiSelect), or nothing when the user made no choice.
    virtual std::optional<std::vector<std::string>> choose(const FileOpenRequest &request) = 0;
};

// The window's one file-open dialog, shared by both selections and kept for the window's life:
// its file types are fixed, its selection mode is set before each use, and it proposes the file
// it last returned (the first of a multiple choice) as the name the next use starts from.
class FileOpenDialog
{
public:
    explicit FileOpenDialog(std::unique_ptr<FileChooser> chooser);
    ~FileOpenDialog();

    // "Pictures": every extension of every format the readers take (picture_formats.h), then
    // "Jpeg": JPEG's alone.
    static const std::vector<FileFilter> &filters();

    bool multiSelect() const { return multiSelect_; }
    void setMultiSelect(bool on) { multiSelect_ = on; }
    // Whether the next use chooses a folder in place of files.
    bool folderMode() const { return folderMode_; }
    void setFolderMode(bool on) { folderMode_ = on; }

    // The proposed file name: the full path last returned; "" before the first choice.
    const std::string &fileName() const { return fileName_; }
    // Proposes a file before the first choice (the one chosen in an earlier start).
    void proposeFileName(std::string path) { fileName_ = std::move(path); }
    // The paths of the last choice, in the dialog's order.
    const std::vector<std::string> &files() const { return files_; }

    // Opens the dialog modally. True when the user made a choice: files() then holds it and
    // fileName() its first path. False when the user made none: both stay as they were.
    bool execute();

private:
    std::unique_ptr<FileChooser> chooser_;
    bool multiSelect_ = false;
    bool folderMode_ = false;
    std::string fileName_;
    std::vector<std::string> files_;
};

} // namespace quorvant
