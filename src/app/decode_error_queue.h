// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <deque>
#include <string>

namespace quorvant {

class Reporter;

// Decode errors of pictures drawn for the first time, shown in the error box one after the
// other. The box is modal: pictures drawn behind it while it is up may fail too, and their
// errors wait their turn rather than stack a box on a box.
class DecodeErrorQueue
{
public:
    explicit DecodeErrorQueue(Reporter &boxes) : boxes_(boxes) {}

    // Shows `message` now, or after the boxes already up or waiting.
    void report(std::string message);

private:
    Reporter &boxes_;
    std::deque<std::string> pending_;
    bool reporting_ = false;
};

} // namespace quorvant
