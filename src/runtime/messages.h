// Exit statuses of the whole program and message lookup: what layers that
// never end the process themselves share with the ones that do.
#pragma once

#include <libintl.h>

// Exit statuses of the whole program.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;        // a tool, an authorization, a privilege switch, a config file
constexpr int kExitNoFixwise = 124;    // a required program of the analysis product is missing
constexpr int kExitBadMetadata = 125;  // malformed update metadata
constexpr int kExitSyntax = 126;       // command-line error
constexpr int kExitInternal = 127;     // internal or environment error

// Looks a user-visible text up in the message catalogue.
inline const char* tr(const char* msgid) { return gettext(msgid); }

// Marks a text of a table for the catalogue template; tr() looks it up where
// the table is read.
constexpr const char* N_(const char* msgid) { return msgid; }
