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
