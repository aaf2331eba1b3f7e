// The command the front end hands over, read from its argument vector: the
// subcommand, the connection options before "--", the systems named with -n
// and the words for the mendor on each system.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace remote {

// The management host of -H host[:port]; an empty port leaves ssh's own.
struct JumpHost {
  std::string host;
  std::string port;
};

struct Request {
  std::string subcommand;
  bool trust = false;         // --trust: accept a new host key on first contact
  std::string username;       // -u: the login on the systems; empty leaves ssh's own
  std::string domain;         // -D: appended to names without a dot
  std::optional<JumpHost> jump;
  std::vector<std::string> names;      // every -n, in order, repeats included
  std::vector<std::string> toolArgs;   // for the remote mendor, after its subcommand
};

// Either a request or the reason the vector is refused (a usage error).
struct ParsedRequest {
  std::optional<Request> request;
  std::string error;
};

// words: the vector without element 0 (the client's path).
ParsedRequest parseRequest(const std::vector<std::string>& words);

}  // namespace remote
