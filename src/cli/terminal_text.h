// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace quorvant::cli {

// A file name or message made safe to print on a terminal: control characters (C0, DEL and the
// C1 range), and bytes that are not UTF-8, become C escapes ("\n", "\x1b"), so that a name
// cannot move the cursor, recolour or retitle the terminal. A text that needs none comes back as
// it is; one that does also has its backslashes doubled, so that the escapes read one way only.
std::string escapedForTerminal(std::string_view text);

// A file name as `ls` quotes it (its "shell-escape" style), so that every name reads one way
// only and can be pasted back into a shell: as it is when it holds nothing a shell would take
// apart ("a.jpg", "Müritz.jpg"); in single quotes when it does ('My photo.jpg'), double ones
// when its only such character is a single quote ("it's.jpg"); and with control characters
// and bytes that are not UTF-8 written as $'\n' or $'\033' between quoted parts
// ('a'$'\n''b.jpg'). A real newline and the two characters "\n" thus print differently.
std::string quotedName(std::string_view name);

} // namespace quorvant::cli
