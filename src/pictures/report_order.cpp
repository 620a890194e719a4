// SPDX-License-Identifier: GPL-3.0-or-later
#include "report_order.h"

#include <utility>

namespace quorvant {

// Re-expecting a key clears its old state and drawing, so it waits for both again.
void ReportOrder::expect(Key key)
{
    states_[key] = {};
    drawn_.erase(key);
}

// A key not expected, forgotten or already told is ignored.
void ReportOrder::drawn(Key key)
{
    if (const auto it = states_.find(key); it != states_.end()) {
        it->second.drawn = true;
        drawn_.insert(key);
    }
}

void ReportOrder::outcome(Key key, std::optional<std::string> error)
{
    if (const auto it = states_.find(key); it != states_.end()) {
        it->second.arrived = true;
        it->second.error = std::move(error);
    }
}

void ReportOrder::forget(Key key)
{
    states_.erase(key);
    drawn_.erase(key);
}

void ReportOrder::clear()
{
    states_.clear();
    drawn_.clear();
}

std::vector<std::string> ReportOrder::takeReady()
{
    std::vector<std::string> ready;
    // In key order, stopping at the first drawn key without an outcome: an earlier error is never
    // told after a later one.
    for (auto it = drawn_.begin(); it != drawn_.end();) {
        const auto found = states_.find(*it);
        State &state = found->second;
        if (!state.arrived)
            break;
        if (state.error)
            ready.push_back(std::move(*state.error));
        states_.erase(found); // told: later drawings find nothing to tell
        it = drawn_.erase(it);
    }
    return ready;
}

} // namespace quorvant
