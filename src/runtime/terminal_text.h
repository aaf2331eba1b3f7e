// Text that mendor shows of its own but did not write itself (update IDs from
// the command line, list files, pkginfo files and reports) reaches the
// terminal with its control characters escaped, so that it cannot retitle a
// window or move the cursor.
#pragma once

#include <string>
#include <string_view>

// Printable ASCII as it is; a backslash doubled; every other byte as a
// backslash and three octal digits.
std::string escapedForTerminal(std::string_view text);
// The same, appended to *shown.
void appendEscapedForTerminal(std::string* shown, std::string_view text);
// Mendor's own messages, which may be translated: only control characters
// (below 0x20, and 0x7f) as a backslash and three octal digits.
std::string controlCharactersEscaped(std::string_view text);
