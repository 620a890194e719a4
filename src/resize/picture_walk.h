// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <stop_token>
#include <string>

namespace quorvant {

// A picture found under a folder: its path, and the folder below the destination its output
// goes into (RunRequest::subfolders), which keeps the tree's shape from the walked folder's own
// name down: walking "/home/me/Pictures/2024" finds "/home/me/Pictures/2024/June/a.jpg" for
// the subfolder "2024/June".
struct FoundPicture
{
    std::string path;
    std::string subfolder;
};

// Told of what a walk finds, in order, on the thread that walks.
class PictureWalkObserver
{
public:
    virtual ~PictureWalkObserver() = default;
    virtual void found(FoundPicture picture) = 0;
    // A folder that could not be listed, or a file that could not be read to tell whether it
    // is a picture: it is left out, and the walk goes on.
    virtual void unreadable(const std::string &path, const std::string &reason) = 0;
};

// The name the walked folder's tree takes below the destination: its last name as given, or,
// where that names no folder of its own ("." or ".."), the last name of where it leads; empty
// for the root, whose pictures keep only the folders below it.
std::string treeNameOf(const std::string &folder);

// Finds every picture (by its content: looksLikePicture) under `folder`, at any depth, in the
// order of their paths compared byte by byte. Names that begin with "." (hidden files and
// folders) are left out, and so are symbolic links to folders, which are not followed, so that
// a loop of links cannot keep a walk going; a symbolic link to a file is taken as that file.
// Only regular files are opened (never a FIFO or a device). A stop ends the walk between
// entries. Throws Error when `folder` itself cannot be listed.
void walkPictures(const std::string &folder, PictureWalkObserver &observer,
                  std::stop_token stop = {});

} // namespace quorvant
