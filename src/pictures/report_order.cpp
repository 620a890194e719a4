#include "report_order.h"

#include <utility>

namespace quorvant {

void ReportOrder::expect(Key key)
{
    states_[key] = {};
}

void ReportOrder::drawn(Key key)
{
    if (const auto it = states_.find(key); it != states_.end())
        it->second.drawn = true;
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
}

void ReportOrder::clear()
{
    states_.clear();
}

std::vector<std::string> ReportOrder::takeReady()
{
    std::vector<std::string> ready;
    for (auto it = states_.begin(); it != states_.end();) {
        State &state = it->second;
        if (!state.drawn) {
            ++it;
            continue;
        }
        if (!state.arrived)
            break;
        if (state.error)
            ready.push_back(std::move(*state.error));
        it = states_.erase(it); // told: later drawings find nothing to tell
    }
    return ready;
}

} // namespace quorvant
