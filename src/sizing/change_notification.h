// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sizing/size_inputs.h"

#include <functional>
#include <string>
#include <string_view>

namespace quorvant {

// Runs one event handler, or one nested run that a text change set off. An error escaping it
// (a quorvant::Error or any std::exception) ends the run and goes to the error box; the caller
// then carries on as if the handler had returned, so the code that made the write goes on with
// its next step.
void runGuarded(Reporter &reporter, const std::function<void()> &handler);

// The text the error box shows for an error's message: a "." is appended when the message is
// not empty and its last character's code is above that of "." itself (so "...value" and
// "C:/" get one, "Done!", "(x)" and "a, " do not). The last byte counts as unsigned.
std::string errorBoxText(std::string_view message);

// A text holder that notifies: writing an equal text does nothing; writing a different text
// replaces it and then runs the handler, nested, before setText returns. The nested run is
// guarded, so an error inside it reaches the error box and setText still returns normally.
class NotifyingText : public TextInput
{
public:
    explicit NotifyingText(Reporter &reporter, std::string text = {});

    // The handler runs after every real change; none is set at first.
    void setHandler(std::function<void()> handler);

    std::string text() const override { return text_; }
    void setText(const std::string &text) override;

private:
    Reporter &reporter_;
    std::string text_;
    std::function<void()> handler_;
};

} // namespace quorvant
