// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder under /tmp for one fuzzing run: made at first use, removed with what it holds when
// the run ends normally (libFuzzer exits after its time). Its name lives in a plain array, which
// outlasts the static objects that the exit handlers would otherwise see destroyed.

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace quorvant::fuzz {

inline const char *scratchFolder()
{
    static char folder[] = "/tmp/quorvant-fuzz-XXXXXX";
    static const bool made = [] {
        if (!::mkdtemp(folder))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)made;
    return folder;
}

} // namespace quorvant::fuzz
