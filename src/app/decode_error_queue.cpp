// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode_error_queue.h"

#include "sizing/size_inputs.h"

namespace quorvant {

void DecodeErrorQueue::report(std::string message)
{
    pending_.push_back(std::move(message));
    // A report made while the loop below is showing a box only joins the queue, and the loop
    // already running shows it next.
    if (reporting_)
        return;
    reporting_ = true;
    while (!pending_.empty()) {
        const std::string next = std::move(pending_.front());
        pending_.pop_front();
        boxes_.showError(next);
    }
    reporting_ = false;
}

} // namespace quorvant
