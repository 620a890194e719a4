// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvant {

// Decode errors told in the order of the pictures they belong to, as they were when every
// picture was decoded in turn at its first drawing: a picture's error is told once it has been
// drawn and its decode has come in, and after the error of every picture before it that has
// been drawn. A picture that has not been drawn holds nothing up; one drawn and still decoding
// holds up the errors after it.
class ReportOrder
{
public:
    struct Key
    {
        int order = 0;            // the picture's place (a grid's list index)
        std::uint64_t serial = 0; // among equal places, the one asked for first
        friend auto operator<=>(const Key &, const Key &) = default;
    };

    // A decode was asked for.
    void expect(Key key);
    // Its picture was drawn; more drawings change nothing.
    void drawn(Key key);
    // Its decode came in, with or without an error.
    void outcome(Key key, std::optional<std::string> error);
    // No longer wanted: its picture was replaced or its view is gone.
    void forget(Key key);
    void clear();

    // The errors that can be told now, in order; each is handed out once.
    std::vector<std::string> takeReady();

private:
    struct State
    {
        bool drawn = false;
        bool arrived = false;
        std::optional<std::string> error;
    };
    std::map<Key, State> states_;
    // The keys of states_ whose pictures were drawn: only they can be told or hold others up,
    // so a grid of thousands not yet drawn costs nothing each time errors are looked for.
    std::set<Key> drawn_;
};

} // namespace quorvant
