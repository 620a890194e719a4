// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for the tests that drive real widgets. Linking this library gives every test of the
// program a QApplication (offscreen unless the environment names another platform), made once
// when the tests start to run.

#include <QWidget>

#include <functional>

namespace quorvant::test {

// Shows a top-level widget and waits until it can take mouse input.
void showAndWait(QWidget *window);

// Runs `answer` with the modal dialog that `open` brings up, once it is up, and returns when
// `open` has returned. `answer` must close the dialog. Fails the test when no dialog comes.
void answerModal(const std::function<void()> &open, const std::function<void(QWidget *)> &answer);

} // namespace quorvant::test
