// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace quorvant {
namespace {

// Users and the tests that compare messages see the same words strerror gives.
TEST(SystemErrorText, TheSystemsOwnWordsForEachError)
{
    const struct
    {
        int error;
        std::string text;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {EACCES, "Permission denied"},
        {ENOSPC, "No space left on device"},
        {EISDIR, "Is a directory"},
        {EEXIST, "File exists"},
        {98765, "Unknown error 98765"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(systemErrorText(c.error), c.text) << c.error;
}

} // namespace
} // namespace quorvant
