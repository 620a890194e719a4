// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_controller.h"

#include "gauge.h"
#include "resize/batch.h"
#include "resize/memory_policy.h"
#include "selection/selection_state.h"
#include "sizing/size_inputs.h"

#include <algorithm>
#include <climits>

namespace quorvant {
namespace {

int gaugeValue(std::size_t count)
{
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
}

// A box lists this many photos of a kind at most: a batch of thousands would not fit on screen.
constexpr std::size_t kMostListed = 10;

template <typename Photo, typename Line>
void listPhotos(std::string &text, const char *heading, const std::vector<Photo> &photos,
                Line line)
{
    if (photos.empty())
        return;
    text += "\n\n";
    text += heading;
    for (std::size_t i = 0; i < std::min(photos.size(), kMostListed); ++i)
        text += "\n" + line(photos[i]);
    if (photos.size() > kMostListed)
        text += "\nand " + std::to_string(photos.size() - kMostListed) + " more";
}

} // namespace

RunController::RunController(SelectionState &selection, Gauge &gauge, Reporter &boxes,
                             ScreenCursor &cursor, QObject *parent)
    : QObject(parent), selection_(selection), gauge_(gauge), boxes_(boxes), cursor_(cursor)
{
}

RunController::~RunController()
{
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

std::string RunController::stoppedMessage(std::size_t done, std::size_t total)
{
    return "Resize stopped: " + std::to_string(done) + " of " + std::to_string(total) +
           " image(s) resized.";
}

std::string RunController::endMessage(const RunOutcome &outcome, std::size_t total)
{
    std::string text = outcome.ending == RunOutcome::Ending::Stopped
                           ? stoppedMessage(outcome.finished(), total)
                           : std::string(kResizedMessage);
    listPhotos(text, "Written with a warning:", outcome.warnings,
               [](const PhotoWarning &w) { return w.source + ": " + w.message; });
    listPhotos(text, "Skipped, since a file of the same name is there:", outcome.skips,
               [](const PhotoSkip &s) { return s.source + " (" + s.output + ")"; });
    return text;
}

void RunController::start(RunRequest request)
{
    if (isRunning())
        return;
    showProgress_ = selection_.MultiMode();
    silent_ = false;
    busy_.emplace(cursor_);
    if (showProgress_)
        gauge_.setMaxValue(gaugeValue(request.sources.size()));
    worker_ = std::jthread(
        [this, request = std::move(request)](std::stop_token stop) { work(request, stop); });
    emit runningChanged(true);
}

void RunController::stop()
{
    if (isRunning())
        worker_.request_stop();
}

void RunController::stopSilently()
{
    if (!isRunning())
        return;
    silent_ = true;
    worker_.request_stop();
}

// On the worker. Nothing here touches the window: every word goes through the event queue,
// and the end is the last of them.
void RunController::work(const RunRequest &request, std::stop_token stop)
{
    class Relay : public BatchObserver
    {
    public:
        explicit Relay(RunController &run) : run_(run) {}
        void fileStarting(std::size_t, const std::string &source) override
        {
            QMetaObject::invokeMethod(
                &run_, [run = &run_, source] { run->reached(source); }, Qt::QueuedConnection);
        }
        void fileFinished(std::size_t index) override
        {
            QMetaObject::invokeMethod(
                &run_, [run = &run_, index] { run->written(index); }, Qt::QueuedConnection);
        }

    private:
        RunController &run_;
    } relay(*this);

    const RunOutcome outcome = runResize(request, &relay, stop);
    // The run kept its large buffers for the next photo; the window does not need them now.
    releaseFreedMemory();
    QMetaObject::invokeMethod(
        this, [this, outcome, total = request.sources.size()] { end(outcome, total); },
        Qt::QueuedConnection);
}

void RunController::reached(const std::string &source)
{
    selection_.runReached(source);
}

void RunController::written(std::size_t index)
{
    if (showProgress_)
        gauge_.setProgress(gaugeValue(index + 1));
}

void RunController::end(const RunOutcome &outcome, std::size_t total)
{
    // The worker's last act was to post this call: all that is left of it is its return.
    worker_.join();
    busy_.reset();
    emit runningChanged(false);
    if (!silent_) {
        switch (outcome.ending) {
        case RunOutcome::Ending::Done:
        case RunOutcome::Ending::Stopped:
            boxes_.showMessage(endMessage(outcome, total));
            gauge_.setProgress(0);
            break;
        case RunOutcome::Ending::Failed:
            // The gauge keeps the files written before the failure.
            if (!outcome.failure.source.empty())
                selection_.runReached(outcome.failure.source);
            boxes_.showError(outcome.failure.message);
            break;
        }
    }
    emit ended();
}

} // namespace quorvant
