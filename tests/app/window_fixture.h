// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window with its side effects answered by the test: the boxes, the folder picker,
// the file dialog, the mail link and the screen cursor all write into one log, in the order
// they happened.

#include "app/main_form.h"
#include "sizing/size_inputs.h"
#include "test_support.h"

#include <QMimeData>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvant {
class RadioGroup;
}

namespace quorvant::test {

// Clicks an item of a radio group on its circle, as the user does.
void chooseItem(RadioGroup *group, int index);

// What a window answered to a drag over it and a drop.
struct DropAnswer
{
    bool entered = false;                     // took the drag when it came over the window
    bool dropped = false;                     // took the drop
    Qt::DropAction action = Qt::IgnoreAction; // what it told the source it did
};

// Drags `data` into the middle of `window` and drops it there, the source offering `offered`
// and proposing `proposed`, as a file manager does (a move when Shift is held). The drop is
// made even when the drag was refused, as a careless source might.
DropAnswer dragAndDrop(QWidget *window, const QMimeData &data,
                       Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction,
                       Qt::DropAction proposed = Qt::CopyAction);

class Desk : public Reporter, public ScreenCursor
{
public:
    // The folder picker's answer.
    std::string folder;
    // Runs while the message box is "up".
    std::function<void(const std::string &text)> onMessage;
    // Runs while the error box is "up".
    std::function<void()> onError;
    // The file dialog's answers, taken in turn; with none left the user cancels it.
    std::deque<std::optional<std::vector<std::string>>> chosen;
    // What the file dialog was opened with, in turn.
    std::vector<FileOpenRequest> fileRequests;

    // Where the folder picker was asked to open, in turn.
    std::vector<std::string> browseStarts;

    //   "message: <text>", "error: <text as the box shows it>", "browse: <title>",
    //   "busy cursor", "default cursor", "link: <url>", "open: single|<proposed file name>",
    //   "open: multiple|<proposed file name>"
    std::vector<std::string> log;

    void showMessage(const std::string &text) override;
    void showError(const std::string &message) override;
    void showBusy() override { log.push_back("busy cursor"); }
    void showDefault() override { log.push_back("default cursor"); }

    WindowServices services();
};

// A shown main window on a Desk.
struct WindowFixture
{
    WindowFixture();
    ~WindowFixture();

    // Handles the window's events until the Resize run has ended and its box has been
    // answered; false when it has not ended within a generous time.
    bool waitForRunEnd();

    // Select File ... and Select Multiple Files ..., the file dialog answering with the paths
    // (or cancelled, for nothing); Cancel.
    void selectFile(const std::string &path);
    void selectFiles(std::optional<std::vector<std::string>> paths);
    void cancel();

    // Another shown window on the same desk, in place of this one, with a clean log.
    void freshWindow();

    // The sizes on the "Size" page: "<original> | <percentages> | <pixel edits>".
    std::string sizes() const;

    Desk desk;
    std::unique_ptr<TMainForm> form;
};

} // namespace quorvant::test
