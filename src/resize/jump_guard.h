// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one way this code calls into libjpeg: with its error jump armed, in a frame of its own.
// libjpeg reports a fatal error by calling our error_exit, which must not return and must not
// throw through C frames; it longjmps back here instead. A longjmp skips every destructor
// between the two points, so what runs under the jump may hold nothing that needs one.

#include <csetjmp>
#include <type_traits>

namespace quorvant {

// A call that a longjmp may cut short without leaking or half-destroying anything: everything
// it captures is trivially destructible (pointers, references, numbers). A lambda that captures
// a std::string or a std::vector by value is refused at compile time.
template <typename Call>
concept JumpSafeCall =
    std::is_invocable_v<Call &> && std::is_trivially_destructible_v<std::remove_cvref_t<Call>>;

// Runs `call` with `jump` armed. Returns false when the call ended by a longjmp to `jump`.
// Nothing here is changed between setjmp and a jump back, so no local needs `volatile`.
template <JumpSafeCall Call> bool guardedCall(std::jmp_buf &jump, Call &&call)
{
    if (setjmp(jump))
        return false;
    call();
    return true;
}

} // namespace quorvant
