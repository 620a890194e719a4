// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers that drive the real main window with no user at it, shared by the window's tests and
// its benchmarks: the file dialog and the boxes answered in the user's place, the event loop run
// until the pictures are in, and a probe of how long the GUI thread went without handling events.

#include "app/window_services.h"
#include "pictures/picture_view.h" // settlePictures, for the tests that draw
#include "sizing/size_inputs.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace quorvant {
class PictureView;
class ThumbnailFrame;
class TMainForm;
} // namespace quorvant

namespace quorvant::test {

using Paths = std::vector<std::string>;

// The file dialog, answered by a function: the paths chosen, or nothing when cancelled.
class AnsweredFileChooser : public FileChooser
{
public:
    using Answer = std::function<std::optional<Paths>(const FileOpenRequest &request)>;
    explicit AnsweredFileChooser(Answer answer) : answer_(std::move(answer)) {}
    std::optional<Paths> choose(const FileOpenRequest &request) override
    {
        return answer_(request);
    }

private:
    Answer answer_;
};

// Boxes and a cursor that keep to themselves: what the boxes said is noted, and an error is
// printed as well, since nobody watches the window.
class QuietDesk : public Reporter, public ScreenCursor
{
public:
    std::vector<std::string> messages;
    std::vector<std::string> errors;

    void showMessage(const std::string &text) override { messages.push_back(text); }
    void showError(const std::string &message) override;
    void showBusy() override {}
    void showDefault() override {}

    // This desk's boxes and cursor, the file dialog answered by `answer`, the folder picker by
    // `folder`, and links going nowhere.
    WindowServices services(AnsweredFileChooser::Answer answer, std::string folder = {});
};

// Runs the event loop until `done` holds, looking again at least every millisecond; false when
// it still does not after `timeout`. It may run inside an event handler, as settlePictures may.
bool runEventsUntil(const std::function<bool()> &done,
                    std::chrono::milliseconds timeout = std::chrono::minutes(1));

// The thumbnail frames in the window's grid, current and earlier, in the order they were made,
// and the picture views inside them.
std::vector<ThumbnailFrame *> thumbnailFrames(const TMainForm &form);
std::vector<PictureView *> thumbnailViews(const TMainForm &form);

// How late a 10 ms timer on the GUI thread fires: the longest time the thread was busy
// elsewhere.
class LatenessProbe
{
public:
    LatenessProbe();
    void start();
    // The longest lateness since start(), in milliseconds; a stall still under way counts too.
    double stop();

private:
    using Clock = std::chrono::steady_clock;
    double msSinceStart() const;

    QTimer timer_;
    Clock::time_point start_;
    double last_ = 0;
    double worst_ = 0;
};

} // namespace quorvant::test
