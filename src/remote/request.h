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

// The bounds of a run over several systems; 0 leaves the setting or no bound.
struct Limits {
  int parallel = 0;       // --parallel: systems at once, instead of the setting
  int timeoutSeconds = 0; // --timeout: each system's whole command
  int maxFailed = 0;      // --max-failed: no system starts once this many have failed
};

// What is shown or written once every system has ended.
struct Reports {
  bool gather = false;       // --gather: each distinct output once
  std::string failedFile;    // --failed: the systems that did not succeed
  std::string resultsFile;   // --results: one JSON object a line per system
};

struct Request {
  std::string subcommand;
  bool trust = false;         // --trust: accept a new host key on first contact
  std::string username;       // -u: the login on the systems; empty leaves ssh's own
  std::string domain;         // -D: appended to names without a dot
  std::optional<JumpHost> jump;
  std::vector<std::string> names;      // every -n, in order, repeats included
  std::vector<std::string> excluded;   // every --exclude
  Limits limits;
  Reports reports;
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
