// SPDX-License-Identifier: GPL-3.0-or-later
#include "terminal_text.h"

#include <cstdint>
#include <cstdio>

namespace quorvant::cli {

namespace {

// A continuation byte has the form 10xxxxxx, so only 0x80 to 0xBF pass the mask test.
bool isContinuation(std::uint8_t byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at `at` (1 for ASCII), or 0 when it is not one.
std::size_t sequenceLength(std::string_view text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length;
    std::uint8_t low = 0x80, high = 0xBF; // allowed range of the second byte
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 would pass
    // U+10FFFF, so both fall to the last branch and give 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // no overlong forms
        if (lead == 0xED)
            high = 0x9F; // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        // Limiting the second byte to 0x8F after 0xF4 keeps the code point at or below U+10FFFF.
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // The size check comes first so that byte(1) and later bytes are read only inside the text. A
    // sequence cut off at the end counts as not UTF-8.
    if (at + length > text.size() || byte(1) < low || byte(1) > high)
        return 0;
    // Only the second byte has the lead's narrower range; the third and fourth need only be
    // continuation bytes.
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(byte(i)))
            return 0;
    }
    return length;
}

// `length` comes from sequenceLength and is never 0 here.
bool isControl(std::string_view text, std::size_t at, std::size_t length)
{
    const auto lead = static_cast<std::uint8_t>(text[at]);
    if (length == 1)
        return lead < 0x20 || lead == 0x7F;
    // U+0080 to U+009F: C1 controls, which some terminals obey as they do ESC sequences.
    return length == 2 && lead == 0xC2 && static_cast<std::uint8_t>(text[at + 1]) < 0xA0;
}

// Newline, tab and carriage return get their C names. Any other byte becomes \x and two hex
// digits, so 0x1b gives "\x1b"; the five-byte buffer holds those four characters and the
// terminator.
void appendEscape(std::string &out, std::uint8_t byte)
{
    switch (byte) {
    case '\n':
        out += "\\n";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
}

// Characters that a shell reads as they are anywhere in a word. '#' and '~' are special only at
// a word's start, '{' and '}' only alone; every other printable ASCII character needs quotes.
bool plainInWord(char c, std::size_t at, std::size_t size)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '%':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '@':
    case '_':
        return true;
    case '#':
    case '~':
        return at != 0;
    case '{':
    case '}':
        return size != 1;
    default:
        return false;
    }
}

// Bytes without a letter escape are written as three octal digits, so 0x1b gives "\033" and 0xFF
// gives "\377", which fits the five-byte buffer.
void appendDollarEscape(std::string &out, std::uint8_t byte)
{
    switch (byte) {
    case '\a':
        out += "\\a";
        return;
    case '\b':
        out += "\\b";
        return;
    case '\t':
        out += "\\t";
        return;
    case '\n':
        out += "\\n";
        return;
    case '\v':
        out += "\\v";
        return;
    case '\f':
        out += "\\f";
        return;
    case '\r':
        out += "\\r";
        return;
    default:
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        out += octal;
    }
}

} // namespace

std::string quotedName(std::string_view name)
{
    // An empty name still shows as an argument.
    if (name.empty())
        return "''";
    bool plain = true, control = false, singleQuote = false, doubleSpecial = false;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = sequenceLength(name, at);
        if (length == 0 || isControl(name, at, length)) {
            control = true;
        } else if (length == 1 && !plainInWord(name[at], at, name.size())) {
            plain = false;
            singleQuote |= name[at] == '\'';
            doubleSpecial |= std::string_view("\"$`\\!").find(name[at]) != std::string_view::npos;
        }
        at += length == 0 ? 1 : length;
    }
    if (plain && !control)
        return std::string(name);
    if (!control && singleQuote && !doubleSpecial)
        return "\"" + std::string(name) + "\"";
    // Printable runs in single quotes, a quote in them as '\'', other bytes as $'...'.
    std::string out;
    bool inQuotes = false, inDollar = false;
    // At most one of inQuotes and inDollar is true, and each switch closes the open quote before
    // opening the other. For a name holding a, newline, b this gives 'a'$'\n''b'.
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = sequenceLength(name, at);
        const bool escaped = length == 0 || isControl(name, at, length);
        if (escaped) {
            if (inQuotes)
                out += '\'';
            if (!inDollar)
                out += "$'";
            inQuotes = false;
            inDollar = true;
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                appendDollarEscape(out, static_cast<std::uint8_t>(name[at + i]));
        } else {
            if (inDollar)
                out += '\'';
            inDollar = false;
            // A single quote cannot stand inside single quotes, so any open run is closed and \'
            // is written bare. "it's x" thus becomes 'it'\''s x'.
            if (name[at] == '\'') {
                if (inQuotes)
                    out += '\'';
                out += "\\'";
                inQuotes = false;
            } else {
                if (!inQuotes)
                    out += '\'';
                inQuotes = true;
                out.append(name, at, length);
            }
        }
        at += length == 0 ? 1 : length;
    }
    // Closes whichever quote is still open.
    if (inQuotes || inDollar)
        out += '\'';
    return out;
}

std::string escapedForTerminal(std::string_view text)
{
    std::string out;
    bool escaped = false;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = sequenceLength(text, at);
        if (length == 0 || isControl(text, at, length)) {
            escaped = true;
            for (std::size_t i = 0; i < (length == 0 ? 1 : length); ++i)
                appendEscape(out, static_cast<std::uint8_t>(text[at + i]));
        } else if (text[at] == '\\') {
            out += "\\\\";
        } else {
            out.append(text, at, length);
        }
        at += length == 0 ? 1 : length;
    }
    // The doubled backslashes are only kept when something was escaped, so a text with a backslash
    // and no control character comes back unchanged.
    return escaped ? out : std::string(text);
}

} // namespace quorvant::cli
