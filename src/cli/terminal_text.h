#pragma once

#include <string>
#include <string_view>

namespace quorvant::cli {

// A file name or message made safe to print on a terminal: control characters (C0, DEL and the
// C1 range), and bytes that are not UTF-8, become C escapes ("\n", "\x1b"), so that a name
// cannot move the cursor, recolour or retitle the terminal. A text that needs none comes back as
// it is; one that does also has its backslashes doubled, so that the escapes read one way only.
std::string escapedForTerminal(std::string_view text);

} // namespace quorvant::cli
