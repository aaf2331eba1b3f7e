// What the client shows or writes once every system has ended: the gathered
// outputs, the list of systems that did not succeed (--failed) and one JSON
// object a line per system (--results).
#pragma once

#include <string>
#include <vector>

#include "remote/outcome.h"
#include "remote/request.h"

namespace remote {

// Each distinct non-empty output once, in the order of its first system,
// under a header naming its systems in range notation and their count.
std::string gatheredText(const std::vector<Outcome>& outcomes, const std::vector<std::string>& outputs);

// The systems that did not succeed, one a line: a system list file.
std::string failedListText(const std::vector<Outcome>& outcomes);

// {"system": ..., "outcome": ..., "status": ..., "seconds": ...} a line per system.
std::string resultsText(const std::vector<Outcome>& outcomes);

// The files of --failed and --results, opened (with the caller's identity,
// as everything the client does) before any system is contacted.
class ReportFiles {
 public:
  ReportFiles() = default;
  ReportFiles(const ReportFiles&) = delete;
  ReportFiles& operator=(const ReportFiles&) = delete;
  ~ReportFiles();

  // "" or what went wrong: "PATH: reason".
  std::string open(const Reports& reports);
  // "" or what went wrong.
  std::string write(const std::vector<Outcome>& outcomes);

 private:
  struct File {
    std::string path;
    int fd = -1;
  };
  File failed_;
  File results_;
};

}  // namespace remote
