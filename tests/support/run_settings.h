// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Settings with a number of jobs, for tests that run the same settings at several.

#include "resize/resize_image.h"

namespace quorvant::test {

inline ResizeSettings withJobs(ResizeSettings settings, int jobs)
{
    settings.jobs = jobs;
    return settings;
}

} // namespace quorvant::test
