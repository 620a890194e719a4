// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#include <vector>

class QPushButton;
class QWidget;

namespace quorvant {

class RunController;

// The window while a Resize run lasts: nothing that could change the run takes input, Cancel
// (and Escape with it) is Stop, and a close waits until the run has stopped and its worker has
// gone, so that no file is left half-written and nothing is touched after the window is gone.
class RunningState : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *kStopCaption = "Stop";

    // `locked` take no input while a run lasts; `cancel` is Stop meanwhile.
    RunningState(RunController &run, QWidget &window, QPushButton &cancel,
                 std::vector<QWidget *> locked, QObject *parent = nullptr);

    // Cancel was pressed: true when a run was going, and the press was Stop.
    bool stopPressed();
    // The window is asked to close: true when it may. During a run the run stops as Stop
    // does, without its box, and the window closes once the run has ended.
    bool closeRequested();

private:
    void showRunning(bool running);
    void runEnded();

    RunController &run_;
    QWidget &window_;
    QPushButton &cancel_;
    std::vector<QWidget *> locked_;
    bool closeWhenRunEnds_ = false;
};

} // namespace quorvant
