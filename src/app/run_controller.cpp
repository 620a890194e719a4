#include "run_controller.h"

#include "gauge.h"
#include "resize/batch.h"
#include "resize/memory_policy.h"
#include "selection/selection_state.h"
#include "sizing/size_inputs.h"

#include <algorithm>
#include <climits>
#include <new>

namespace quorvant {
namespace {

int gaugeValue(std::size_t count)
{
    return static_cast<int>(std::min<std::size_t>(count, INT_MAX));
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

void RunController::start(const std::string &folderPath, TargetSizeFor targetSize, int jobs)
{
    if (isRunning())
        return;
    std::vector<std::string> sources = selection_.runSources();
    showProgress_ = selection_.MultiMode();
    silent_ = false;
    busy_.emplace(cursor_);
    if (showProgress_)
        gauge_.setMaxValue(gaugeValue(sources.size()));
    worker_ = std::jthread(
        [this, sources = std::move(sources), folderPath, targetSize = std::move(targetSize),
         jobs](std::stop_token stop) { work(sources, folderPath, targetSize, jobs, stop); });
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
void RunController::work(const std::vector<std::string> &sources, const std::string &folderPath,
                         const TargetSizeFor &targetSize, int jobs, std::stop_token stop)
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

    Outcome outcome;
    outcome.total = sources.size();
    try {
        runBatch(sources, folderPath, targetSize, jobs, &relay, stop);
        outcome.written = sources.size();
    } catch (const BatchStopped &stopped) {
        outcome.kind = Outcome::Stopped;
        outcome.written = stopped.committed;
    } catch (const BatchFailure &failure) {
        outcome.kind = Outcome::Failed;
        outcome.written = failure.index;
        outcome.failedSource = failure.source;
        outcome.message = failure.what();
    } catch (const std::bad_alloc &) {
        outcome.kind = Outcome::Failed;
        outcome.message = kOutOfResourcesMessage;
    } catch (const std::exception &e) {
        outcome.kind = Outcome::Failed;
        outcome.message = e.what();
    }
    // The run kept its large buffers for the next photo; the window does not need them now.
    releaseFreedMemory();
    QMetaObject::invokeMethod(
        this, [this, outcome] { end(outcome); }, Qt::QueuedConnection);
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

void RunController::end(const Outcome &outcome)
{
    // The worker's last act was to post this call: all that is left of it is its return.
    worker_.join();
    busy_.reset();
    emit runningChanged(false);
    if (!silent_) {
        switch (outcome.kind) {
        case Outcome::Done:
            boxes_.showMessage(kResizedMessage);
            gauge_.setProgress(0);
            break;
        case Outcome::Stopped:
            boxes_.showMessage(stoppedMessage(outcome.written, outcome.total));
            gauge_.setProgress(0);
            break;
        case Outcome::Failed:
            // The gauge keeps the files written before the failure.
            if (outcome.failedSource)
                selection_.runReached(*outcome.failedSource);
            boxes_.showError(outcome.message);
            break;
        }
    }
    emit ended();
}

} // namespace quorvant
