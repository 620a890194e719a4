// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_support.h"

#include "app/main_form.h"
#include "pictures/picture_view.h"
#include "selection/scroll_box.h"
#include "selection/thumbnail_frame.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <cstdio>

namespace quorvant::test {

namespace {

// Interval of the probe's timer; a tick's lateness is its gap from the previous tick minus this
// interval.
constexpr int kTickMs = 10;

} // namespace

void QuietDesk::showError(const std::string &message)
{
    std::fprintf(stderr, "error: %s\n", message.c_str());
    errors.push_back(message);
}

WindowServices QuietDesk::services(AnsweredFileChooser::Answer answer, std::string folder)
{
    WindowServices services;
    services.boxes = this;
    services.cursor = this;
    // Ignores both arguments and answers every folder request with `folder`, which is empty by
    // default.
    services.browseForFolder = [folder](const std::string &, const std::string &) {
        return folder;
    };
    services.openLink = [](const QUrl &) {};
    // Each request gets a new chooser holding its own copy of `answer`.
    services.fileChooser = [answer](QWidget *) {
        return std::make_unique<AnsweredFileChooser>(answer);
    };
    return services;
}

bool runEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QTimer wake; // the wait below looks again now and then, events or not
    // A 1 ms timer makes WaitForMoreEvents return at least that often, so `done` and the deadline
    // are checked again even when nothing else is posted.
    wake.start(1);
    while (!done()) {
        // The deadline is checked only after `done` fails, so a condition that holds at the
        // deadline still returns true.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // What was posted before a posted call that waits in here: see settlePictures.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::vector<ThumbnailFrame *> thumbnailFrames(const TMainForm &form)
{
    // Only direct children of the grid's content are taken, in the order Qt keeps them.
    const QList<ThumbnailFrame *> frames =
        form.scbThumb->content()->findChildren<ThumbnailFrame *>(Qt::FindDirectChildrenOnly);
    return {frames.begin(), frames.end()};
}

std::vector<PictureView *> thumbnailViews(const TMainForm &form)
{
    std::vector<PictureView *> views;
    for (ThumbnailFrame *frame : thumbnailFrames(form))
        views.push_back(frame->findChild<PictureView *>());
    return views;
}

LatenessProbe::LatenessProbe()
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const double now = msSinceStart();
        // Example: previous tick at 10 ms, this one at 35 ms, so lateness is 35 - 10 - 10 = 15 ms.
        // Early ticks give negative values, which never lower worst_.
        worst_ = std::max(worst_, now - last_ - kTickMs);
        last_ = now;
    });
}

void LatenessProbe::start()
{
    start_ = Clock::now();
    // Zero, since times are measured from start_.
    last_ = 0;
    worst_ = 0;
    timer_.start();
}

double LatenessProbe::stop()
{
    timer_.stop();
    // Counts the time since the last tick too, so a stall that no tick has ended yet is included.
    return std::max(worst_, msSinceStart() - last_ - kTickMs);
}

double LatenessProbe::msSinceStart() const
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
}

} // namespace quorvant::test
