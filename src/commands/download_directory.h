// The download directory and the paths of named updates in it, shared by add,
// order and the analysis service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "commands/invocation.h"
#include "updates/update_sort.h"

// The directory given with the last -d, else the configured one; a relative
// one ends the process with status 126.
const char* downloadDirectory(const Invocation& invocation);

// The path "directory/ID" of each ID, the most recently added ID first, each
// formed when it is asked for.
// An update directory is opened relative to a descriptor of the download
// directory, so that the system walks the directory's own path once.
class DownloadPaths : public UpdatePaths {
 public:
  DownloadPaths(const char* directory, const std::vector<std::string>& ids);
  ~DownloadPaths() override;
  DownloadPaths(const DownloadPaths&) = delete;
  DownloadPaths& operator=(const DownloadPaths&) = delete;

  size_t size() const override { return ids_.size(); }
  void form(size_t at, std::string* path) const override;
  int openDirectory(const std::string& path) const override;

 private:
  std::string_view directory_;
  const std::vector<std::string>& ids_;
  int directoryFd_;  // -1 when the directory could not be opened
};
