// Values that must never be shown: each is replaced by the mask wherever the
// program echoes a command, writes a message of its own or passes on a line
// of a tool's filtered output.
#pragma once

#include <string>
#include <string_view>

inline constexpr const char* kSecretMask = "********";

// An empty value is not recorded: it would match everywhere.
void secretRegister(std::string_view value);
// The text with every recorded value replaced by the mask, longest first.
std::string secretMasked(std::string_view text);
// The same, appended to out; without a recorded value, the text as it is.
void appendSecretMasked(std::string* out, std::string_view text);
// Whether any value is recorded: without one, every text is shown as it is.
bool anySecretRecorded();
// Forgets every value; for tests.
void secretClear();
