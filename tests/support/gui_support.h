// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for the tests that drive real widgets. Linking this library gives every test of the
// program a QApplication (offscreen unless the environment names another platform), made once
// when the tests start to run.

#include <QWidget>

#include <chrono>
#include <functional>

namespace quorvant::test {

// Shows a top-level widget and waits until it can take mouse input.
void showAndWait(QWidget *window);

// How long a modal dialog may take to come up, and to be answered once it is: far more than
// any answer takes, even under a sanitizer.
inline constexpr std::chrono::milliseconds kModalDeadline = std::chrono::seconds(20);

// Runs `answer` with the modal dialog that `open` brings up, once it is up, and returns when
// `open` has returned. `answer` must close the dialog before it returns. No dialog can hang the
// tests: one that does not come within `deadline` fails the test; one that `answer` leaves up
// (it failed, or its keys did not close it) fails it as `answer` returns; any modal dialog
// still up `deadline` after the first came (a box the answer's keys brought up, which nobody
// answers, or another after it) fails it then. Every modal dialog still up is then closed,
// nested ones first, so that `open` returns.
void answerModal(const std::function<void()> &open, const std::function<void(QWidget *)> &answer,
                 std::chrono::milliseconds deadline = kModalDeadline);

} // namespace quorvant::test
