// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "start_arguments.h"

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPushButton;
class QWidget;

namespace quorvant {

class FolderListing;
class Gauge;
class Reporter;
class SelectionState;

// What comes into the window from outside its own file dialog: files dropped on it, and the
// pictures of dropped or chosen folders.
//
// Files dropped anywhere on the window are taken, always as a copy (a source offered a move
// would delete its files), once the drop has returned. The pictures of folders are listed in
// the background (FolderListing) and join a multiple selection a few at a time, so that the
// window keeps answering while it shows them; Resize waits until all are in, since a run of
// part of a folder is not what was chosen. At the end, the error box names what could not be
// taken.
class FolderIntake : public QObject
{
    Q_OBJECT

public:
    // What the intake works with of the window.
    struct Window
    {
        QWidget *window = nullptr; // the drops on it are ours; its text edits take none
        // Whether the window takes anything now: nothing while a run lasts.
        std::function<bool()> taking;
        // Takes what was dropped, as files named on the command line are taken.
        std::function<void(const StartRequest &dropped)> dropped;
        QPushButton *resize = nullptr; // held back while folders are listed
        Gauge *gauge = nullptr;        // counts what was found meanwhile
        // Runs each time pictures of folders have joined the selection, to show them.
        std::function<void()> taken;
    };

    FolderIntake(SelectionState &selection, Reporter &boxes, Window window,
                 QObject *parent = nullptr);
    ~FolderIntake() override;

    // Lists `items` into the selection, in place of any intake under way: a folder stands for
    // the pictures under it, anything else for itself. `notOpened` (items of a drop or the
    // command line that named nothing to take) is reported with what cannot be read, at the end.
    void start(std::vector<std::string> items, std::vector<std::string> notOpened);
    // Ends the intake where it is, reporting nothing.
    void stop();
    // Whether folders are being listed, or what was found is not all in the selection.
    bool isListing() const;

    // How many pictures join the selection in one go: few enough that the window never stops
    // answering for long while it makes their thumbnails.
    static constexpr std::size_t kFoundPerTurn = 32;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A few pictures at a time, then back to the event loop, which calls again while more wait.
    void takeFound();
    void listingFinished(const std::vector<std::string> &unreadable);
    void guarded(const std::function<void()> &step);

    SelectionState &selection_;
    Reporter &boxes_;
    Window window_;
    // Items that named nothing to take, for the end.
    std::vector<std::string> notOpened_;
    std::unique_ptr<FolderListing> listing_;
};

} // namespace quorvant
