// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "resize/batch.h"
#include "window_services.h"

#include <QObject>

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace quorvant {

class Gauge;
class Reporter;
class SelectionState;

// A Resize run on a worker thread, so the window stays live while it lasts. The engine runs on
// the worker; what the window shows of it arrives as queued calls on the GUI thread, in order:
// each file the run comes to becomes the current file, each file written moves the gauge (in
// multiple mode), and the end restores the cursor and shows the box that tells how it went.
// The GUI thread never waits for the worker: the worker's last act is to post the end. A stop
// only asks the worker's stop token; the run's own lock is held by its threads just long enough
// to hand a photo in or out, never while one is decoded, so stop() returns at once.
class RunController : public QObject
{
    Q_OBJECT

public:
    RunController(SelectionState &selection, Gauge &gauge, Reporter &boxes, ScreenCursor &cursor,
                  QObject *parent = nullptr);
    // Stops a run still going and waits for its worker: no file is left half-written.
    ~RunController() override;

    static constexpr const char *kResizedMessage = "Image(s) Resized!";
    // "Resize stopped: N of M image(s) resized."
    static std::string stoppedMessage(std::size_t done, std::size_t total);
    // The box at the end of a run that was not refused: its first line as it always was, then
    // the photos that were written damaged and those that were skipped, each with why.
    static std::string endMessage(const RunOutcome &outcome, std::size_t total);

    bool isRunning() const { return worker_.joinable(); }

    // Starts the run and returns at once. Only one run at a time: ignored while one is going.
    void start(RunRequest request);
    // Asks the run to end early: the files written stay, the one in flight is dropped or
    // completes whole, later ones are not started. Returns at once.
    void stop();
    // Stops as stop() does, but the end shows no box (the window is closing).
    void stopSilently();

signals:
    // True as a run starts; false once its worker has gone, before the box that ends it.
    void runningChanged(bool running);
    // After the run's end and its box.
    void ended();

private:
    void work(const RunRequest &request, std::stop_token stop);
    void reached(const std::string &source);
    void written(std::size_t index);
    void end(const RunOutcome &outcome, std::size_t total);

    SelectionState &selection_;
    Gauge &gauge_;
    Reporter &boxes_;
    ScreenCursor &cursor_;
    bool showProgress_ = false;
    bool silent_ = false;
    std::optional<BusyCursor> busy_;
    std::jthread worker_;
};

} // namespace quorvant
