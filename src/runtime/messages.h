// Exit statuses of the whole program and message lookup: what layers that
// never end the process themselves share with the ones that do.
#pragma once

#include <libintl.h>

#include <string>

// Exit statuses of the whole program.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;        // a tool, an authorization, a privilege switch, a config file
constexpr int kExitNoFixwise = 124;    // a required program of the analysis product is missing
constexpr int kExitBadMetadata = 125;  // malformed update metadata
constexpr int kExitSyntax = 126;       // command-line error
constexpr int kExitInternal = 127;     // internal or environment error

// Looks a user-visible text up in the message catalogue.
__attribute__((format_arg(1))) inline const char* tr(const char* msgid) { return gettext(msgid); }

// Marks a text of a table for the catalogue template; tr() looks it up where
// the table is read.
constexpr const char* N_(const char* msgid) { return msgid; }

// Binds the text domain of both programs, QELM_PATCH_LOCALMENDOR, under the
// system's locale directory; only the messages follow the user's locale.
void selectMessageCatalogue();

// The text printf would write for the pattern and its values, for messages
// that are returned rather than printed.
std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
