// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Switches the open() of no_unnamed_temporaries.c, linked into the test program: while an
// object of this class lives with `on`, the engine finds no unnamed temporaries and falls back
// to hidden named ones, as on a USB stick or a network share.

extern "C" void quorvant_refuse_unnamed_temporaries(int on);

namespace quorvant::test {

class RefuseUnnamedTemporaries
{
public:
    explicit RefuseUnnamedTemporaries(bool on = true) { quorvant_refuse_unnamed_temporaries(on); }
    ~RefuseUnnamedTemporaries() { quorvant_refuse_unnamed_temporaries(0); }
    RefuseUnnamedTemporaries(const RefuseUnnamedTemporaries &) = delete;
    RefuseUnnamedTemporaries &operator=(const RefuseUnnamedTemporaries &) = delete;
};

} // namespace quorvant::test
