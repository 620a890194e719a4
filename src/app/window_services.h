// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "selection/file_open_dialog.h"

#include <functional>
#include <memory>
#include <string>

class QUrl;
class QWidget;

namespace quorvant {

class Reporter;

// The screen cursor of the whole application.
class ScreenCursor
{
public:
    virtual ~ScreenCursor() = default;
    // Work is going on, and the window still takes input (Stop among it).
    virtual void showBusy() = 0;
    virtual void showDefault() = 0;
};

// The busy cursor for as long as it lives: the default cursor comes back on every way out.
class BusyCursor
{
public:
    explicit BusyCursor(ScreenCursor &cursor) : cursor_(cursor) { cursor_.showBusy(); }
    ~BusyCursor() { cursor_.showDefault(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;

private:
    ScreenCursor &cursor_;
};

// Everything the main window does that blocks or leaves the process, one narrow seam each, so
// tests can answer in place of the user, the desktop or the mail program.
struct WindowServices
{
    Reporter *boxes = nullptr; // the message box and the error box
    // The destination folder picker: the chosen folder, or "" when cancelled.
    std::function<std::string(const std::string &title, const std::string &initialFolder)>
        browseForFolder;
    // Hands a link to the desktop (the credit label's mail link); what happens then is not ours.
    std::function<void(const QUrl &link)> openLink;
    ScreenCursor *cursor = nullptr;
    // Makes the window's one file-open dialog, owned by `owner`; the window keeps it for its
    // life and opens it for both selections.
    std::function<std::unique_ptr<FileChooser>(QWidget *owner)> fileChooser;

    // The real ones: dialogs, the folder chooser, the desktop's URL handler, Qt's cursor and
    // Qt's file dialog.
    static WindowServices desktop();
};

} // namespace quorvant
