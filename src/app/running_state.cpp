// SPDX-License-Identifier: GPL-3.0-or-later
#include "running_state.h"

#include "controls.h"
#include "run_controller.h"

#include <QPushButton>

namespace quorvant {

RunningState::RunningState(RunController &run, QWidget &window, QPushButton &cancel,
                           std::vector<QWidget *> locked, QObject *parent)
    : QObject(parent), run_(run), window_(window), cancel_(cancel), locked_(std::move(locked))
{
    // runningChanged(true) locks the controls and makes Cancel read Stop. runningChanged(false)
    // comes once the worker has gone, before the end box, and puts them back.
    connect(&run_, &RunController::runningChanged, this, &RunningState::showRunning);
    connect(&run_, &RunController::ended, this, &RunningState::runEnded);
}

bool RunningState::stopPressed()
{
    if (!run_.isRunning())
        return false;
    run_.stop();
    cancel_.setEnabled(false); // taken: the run ends at the next file or sooner
    // True tells the caller that this press was Stop, not the window's plain Cancel.
    return true;
}

bool RunningState::closeRequested()
{
    if (!run_.isRunning())
        return true;
    // Set before the stop, and the close is refused for now. runEnded closes the window again once
    // the run's worker has gone.
    closeWhenRunEnds_ = true;
    run_.stopSilently();
    cancel_.setEnabled(false);
    return false;
}

void RunningState::showRunning(bool running)
{
    for (QWidget *control : locked_)
        control->setEnabled(!running);
    cancel_.setText(running ? QLatin1String(kStopCaption) : QStringLiteral("Cancel"));
    nameShortcut(cancel_);
    // Gives back the Cancel button that stopPressed or closeRequested disabled.
    cancel_.setEnabled(true);
}

void RunningState::runEnded()
{
    if (!closeWhenRunEnds_)
        return;
    // Cleared first, so a later run's end does not close the window.
    closeWhenRunEnds_ = false;
    window_.close();
}

} // namespace quorvant
