// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>

#include <memory>
#include <string>

class QFileDialog;
class QUrl;
class QWidget;

namespace quorvant {

// What one chooser is opened with, made anew for every call: no state outlives it.
struct FolderRequest
{
    std::string title;
    std::string InitialFolder; // preselected when not empty
};

// Shows a modal folder chooser titled `title` that lets the user pick only folders of the file
// system, opened at `initialFolder` when that is not empty. Returns the chosen folder's path as
// the chooser gives it (the root keeps its "/", other folders come without one), or "" when the
// user cancelled or chose something that is not a local folder. Shows no message of its own.
std::string BrowseForFolder(const std::string &title, const std::string &initialFolder = {});

// The chooser that BrowseForFolder shows, set up from the request, not yet shown.
std::unique_ptr<QFileDialog> makeFolderDialog(QWidget *owner, const FolderRequest &request);

// The answer of a closed chooser: the first chosen folder's local path, or "".
std::string chosenFolderPath(bool accepted, const QList<QUrl> &chosen);

// Where to ask for a destination: `lastChosen` (the folder last chosen as one, "" when none
// was), else the user's pictures folder (XDG_PICTURES_DIR in user-dirs.dirs, else ~/Pictures),
// else the home folder; the first of them that is a folder now. Opening where the photos are
// would invite writing "Copy " files next to them.
std::string destinationStartFolder(const std::string &lastChosen);

} // namespace quorvant
