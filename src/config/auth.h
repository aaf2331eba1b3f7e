// The two authorizations of the invoking user.
#pragma once

inline constexpr const char* kReadAuthorization = "tarvos.admin.mendkit.read";
inline constexpr const char* kWriteAuthorization = "tarvos.admin.mendkit.write";

struct HeldAuthorizations {
  bool read = false;
  bool write = false;
};

// Records the privileged identity, reads the user's authorizations, then drops
// the privileged identity (for the time being for writers, for good otherwise).
HeldAuthorizations setUpAuthorizations();
// setUpAuthorizations with the authorization database read from databasePath.
HeldAuthorizations setUpAuthorizationsFrom(const char* databasePath);
// Returns only when held; otherwise ends the process with the refusal.
void requireAuthorization(bool held);
