// The two authorizations of the invoking user.
#pragma once

inline constexpr const char* kReadAuthorization = "tarvos.admin.mendkit.read";
inline constexpr const char* kWriteAuthorization = "tarvos.admin.mendkit.write";

// Records the privileged identity and the user's authorizations, then drops
// the privileged identity (for the time being for writers, for good otherwise).
void setUpAuthorizations();
// setUpAuthorizations with the authorization database read from databasePath.
void setUpAuthorizationsFrom(const char* databasePath);
void requireReadAuthorization();   // returns only when the read authorization is held
void requireWriteAuthorization();  // returns only when the write authorization is held
