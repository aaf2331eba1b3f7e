// Builds small update directories and archives below a private scratch
// directory for the reader and sorter tests.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "updates/update_sort.h"

class UpdateTree {
 public:
  UpdateTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "update_tree.XXXXXX").string();
    root_ = mkdtemp(pattern.data());
  }
  ~UpdateTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  UpdateTree(const UpdateTree&) = delete;
  UpdateTree& operator=(const UpdateTree&) = delete;

  std::string path(const std::string& relative) const { return root_ + "/" + relative; }

  // Writes text as the file relative below the root, making its directories.
  std::string write(const std::string& relative, const std::string& text) const {
    const std::string file = path(relative);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  // An update directory with one package whose pkginfo carries the lines.
  std::string update(const std::string& directory, const std::string& pkginfo) const {
    write(directory + "/ORVXpkg/pkginfo", pkginfo);
    return path(directory);
  }

  // A zip archive holding the members (name, text), made with Python's zipfile.
  std::string archive(const std::string& relative,
                      const std::vector<std::pair<std::string, std::string>>& members) const {
    std::string script = "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
    for (size_t i = 0; i < members.size(); ++i) {
      write(".members/" + std::to_string(i), members[i].second);
      script += "z.write('" + path(".members/" + std::to_string(i)) + "', '" + members[i].first + "')\n";
    }
    script += "z.close()\n";
    const std::string scriptFile = write(".members/make.py", script);
    const std::string archiveFile = path(relative);
    const std::string command = "/usr/bin/python3 " + scriptFile + " " + archiveFile;
    if (std::system(command.c_str()) != 0) std::abort();
    std::filesystem::remove_all(path(".members"));
    return archiveFile;
  }

 private:
  std::string root_;
};

// What the reader is handed for an archive: a directory made beforehand, as
// if the archive's members had been extracted into it.
class PreparedArchive : public ExtractedArchive {
 public:
  explicit PreparedArchive(std::string directory) : directory_(std::move(directory)) {}
  const std::string& directory() const override { return directory_; }

 private:
  std::string directory_;
};

// The extractor of a set without archives: one asked for is an error.
inline UpdateResult<std::unique_ptr<ExtractedArchive>> noArchives(const std::string& archive) {
  return UpdateError{99, "no archive was to be extracted: " + archive};
}
