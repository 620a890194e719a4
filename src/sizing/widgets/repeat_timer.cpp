// SPDX-License-Identifier: GPL-3.0-or-later
#include "repeat_timer.h"

#include <QTimer>

namespace quorvant {
namespace {

class QtRepeatTimer : public RepeatTimer
{
public:
    QtRepeatTimer()
    {
        // The lambda reads onTimeout at each timeout, so it can be set or replaced after
        // construction, and an empty one is skipped.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (onTimeout)
                onTimeout();
        });
    }
    // QTimer::start restarts a running timer with the new interval.
    void start(int intervalMs) override { timer_.start(intervalMs); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<RepeatTimer> makeQtRepeatTimer()
{
    return std::make_unique<QtRepeatTimer>();
}

} // namespace quorvant
