// SPDX-License-Identifier: GPL-3.0-or-later
// The rule for calls into libjpeg: a fatal error comes back by longjmp, so what runs under the
// jump may own nothing with a destructor. The guards refuse such calls when they compile.

#include "resize/codec_context.h"
#include "resize/jump_guard.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvant {
namespace {

template <typename Call> constexpr bool kJumpGuardTakes = requires(std::jmp_buf &jump, Call call)
{
    guardedCall(jump, call);
};

template <typename Call>
constexpr bool kCodecGuardTakes = requires(CodecContext &context, Call call)
{
    guarded(context, call);
};

TEST(JumpGuard, TakesCallsOfPlainCapturesAndRefusesCapturesWithADestructor)
{
    std::string name = "photo.jpg";
    std::vector<int> rows(4);
    int count = 0;
    const auto byReference = [&name, &rows, &count] { count += int(name.size() + rows.size()); };
    const auto plainValues = [count, data = rows.data()] { (void)data[count]; };
    const auto ownsString = [name] { (void)name.size(); };
    const auto ownsVector = [rows] { (void)rows.size(); };
    const auto ownsPointer = [owned = std::make_unique<int>(1)] { (void)*owned; };

    static_assert(kJumpGuardTakes<decltype(byReference)>);
    static_assert(kJumpGuardTakes<decltype(plainValues)>);
    static_assert(!kJumpGuardTakes<decltype(ownsString)>);
    static_assert(!kJumpGuardTakes<decltype(ownsVector)>);
    static_assert(!kJumpGuardTakes<decltype(ownsPointer)>);

    static_assert(kCodecGuardTakes<decltype(byReference)>);
    static_assert(!kCodecGuardTakes<decltype(ownsString)>);
    static_assert(!kCodecGuardTakes<decltype(ownsVector)>);
    static_assert(!kCodecGuardTakes<decltype(ownsPointer)>);
}

TEST(JumpGuard, TellsACallThatRanFromOneCutShortByTheJump)
{
    std::jmp_buf jump;
    int steps = 0;
    EXPECT_TRUE(guardedCall(jump, [&steps] { ++steps; }));
    EXPECT_EQ(steps, 1);

    EXPECT_FALSE(guardedCall(jump, [&jump, &steps] {
        ++steps;
        std::longjmp(jump, 1);
        ++steps; // never reached
    }));
    EXPECT_EQ(steps, 2);

    // The jump can be armed again after it fired.
    EXPECT_TRUE(guardedCall(jump, [&steps] { ++steps; }));
    EXPECT_EQ(steps, 3);
}

// The tests' own codec helpers keep the same rule: a file the codec gives up on is an
// exception of the helper, with nothing leaked (the sanitizer build checks that).
TEST(JumpGuard, TestCodecHelpersFailCleanlyOnFilesTheCodecRefuses)
{
    const test::Bytes photo = test::encodeJpeg(test::patternRaster(16, 16, 3));
    const struct
    {
        const char *what;
        test::Bytes bytes;
    } cases[] = {
        {"not a JPEG", test::bitmapBytes()},
        {"cut inside its header", test::Bytes(photo.begin(), photo.begin() + 40)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(test::decodeJpeg(c.bytes), std::runtime_error);
    }
    test::Raster empty{0, 0, 3, {}};
    EXPECT_THROW(test::encodeJpeg(empty), std::runtime_error); // the codec refuses no pixels
    EXPECT_EQ(test::decodeJpeg(photo).raster.width, 16);
}

} // namespace
} // namespace quorvant
