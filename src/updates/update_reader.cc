// Reading an update directory or archive into its record from the pkginfo
// files of its packages.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/secrets.h"
#include "runtime/temporary_directory.h"
#include "runtime/fatal.h"
#include "runtime/terminal_text.h"
#include "updates/update_id.h"
#include "updates/update_record.h"

namespace {

// A pkginfo line, newline included, may hold at most this many bytes.
constexpr size_t kLongestLine = 4998;

using LineAction = void (*)(const char* file, UpdateRecord* record, const char* value);

struct PkginfoKey {
  const char* key;
  LineAction action;
};

// Compared with the very start of each line, in this order.
constexpr PkginfoKey kPkginfoKeys[] = {
    {"QELM_PATCHID=", [](const char* file, UpdateRecord* record, const char* v) { setUpdateId(file, record, v); }},
    {"QELM_OBSOLETES=",
     [](const char* file, UpdateRecord* record, const char* v) { addIdsToList(file, &record->obsoletes, v); }},
    {"QELM_REQUIRES=",
     [](const char* file, UpdateRecord* record, const char* v) { addIdsToList(file, &record->requirements, v); }},
    {"QELM_PATCH_PROPERTIES=", [](const char*, UpdateRecord* record, const char* v) { record->properties = v; }},
};

using LineBuffer = std::array<char, 5000>;

// Reads one line, or as much of it as fits, and returns the number of bytes
// read, zero bytes inside the line included; 0 at end of file. The buffer is
// filled with newlines first, so the last zero byte in it is the one that
// ends what was read.
size_t readline(LineBuffer* line, FILE* stream) {
  memset(line->data(), '\n', line->size());
  if (fgets(line->data(), static_cast<int>(line->size()), stream) == nullptr) return 0;
  return static_cast<size_t>(static_cast<const char*>(memrchr(line->data(), '\0', line->size())) - line->data());
}

void stripNewline(char* line) {
  if (char* newline = strchr(line, '\n')) *newline = '\0';
}

// The line escaped for the terminal, its own newline kept.
std::string shownLine(std::string_view line) {
  const bool ended = line.ends_with('\n');
  return escapedForTerminal(ended ? line.substr(0, line.size() - 1) : line) + (ended ? "\n" : "");
}

// The text after the first "=", which every key ends with.
const char* value(const char* line) { return strchr(line, '=') + 1; }

struct FileCloser {
  void operator()(FILE* stream) const { fclose(stream); }
};

struct DirCloser {
  void operator()(DIR* listing) const { closedir(listing); }
};

}  // namespace

void refuseOverlongPath(int status, const std::string& path) {
  if (errno == ENAMETOOLONG) fatalPerror(status, path.c_str());
}

void setUpdateId(const char* file, UpdateRecord* record, const std::string& id) {
  // The ID names the update's staging directory inside a private temporary
  // directory; metadata must not be able to place it anywhere else.
  if (id.find('/') != std::string::npos) fatal(kExitBadMetadata, tr("%s: Bad update ID %s"), file, escapedForTerminal(id).c_str());
  if (!record->id) {
    record->id = parseUpdateId(file, id);
  } else if (record->id->text != id) {
    fatal(kExitBadMetadata, tr("%s: Patch ID mismatches: %s vs %s"), file, escapedForTerminal(record->id->text).c_str(),
          escapedForTerminal(id).c_str());
  }
}

int readPkginfo(UpdateRecord* record, const std::string& file) {
  // A buffer of its own, which outlives the stream, spares the stream asking
  // the system for a size.
  std::array<char, 16 * 1024> buffer;
  std::unique_ptr<FILE, FileCloser> stream(fopen(file.c_str(), "r"));
  if (!stream) {
    refuseOverlongPath(kExitBadMetadata, file);
    // A package without one is passed over; one the user cannot read refuses
    // the update, so that the installer, running as root, never reads it.
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    fatalPerror(kExitBadMetadata, file.c_str());
  }
  setvbuf(stream.get(), buffer.data(), _IOFBF, buffer.size());
  LineBuffer line;
  while (const size_t length = readline(&line, stream.get())) {
    if (length > kLongestLine)
      fatal(kExitBadMetadata, tr("%s: Line too long: %s"), file.c_str(), shownLine(line.data()).c_str());
    stripNewline(line.data());
    for (const PkginfoKey& key : kPkginfoKeys) {
      if (strncmp(line.data(), key.key, strlen(key.key)) == 0) {
        key.action(file.c_str(), record, value(line.data()));
        break;
      }
    }
  }
  return 1;
}

namespace {

std::unique_ptr<UpdateRecord> readListedDirectory(const std::string& name, const std::string& directory,
                                                  std::unique_ptr<DIR, DirCloser> listing) {
  if (!listing) {
    refuseOverlongPath(kExitSyntax, directory);
    fatal(kExitBadMetadata, tr("%s: not a directory"), directory.c_str());
  }
  auto record = std::make_unique<UpdateRecord>();
  record->path = name;
  bool readAny = false;
  while (const dirent* entry = readdir(listing.get())) {
    if (entry->d_name[0] == '.') continue;
    const std::string pkginfo = directory + "/" + entry->d_name + "/" + kPkginfoName;
    if (readPkginfo(record.get(), pkginfo) == 1) readAny = true;
  }
  listing.reset();
  // Without an ID the update could not be ordered: it is left out alike.
  if (!readAny || !record->id) {
    fprintf(stderr, tr("%s: does not look like a software patch, ignored\n"), secretMasked(directory).c_str());
    return nullptr;
  }
  return record;
}

}  // namespace

std::unique_ptr<UpdateRecord> readUpdateDirectory(const std::string& name, const std::string& directory) {
  return readListedDirectory(name, directory, std::unique_ptr<DIR, DirCloser>(opendir(directory.c_str())));
}

std::unique_ptr<UpdateRecord> readOpenedUpdateDirectory(const std::string& directory, DIR* listing) {
  return readListedDirectory(directory, directory, std::unique_ptr<DIR, DirCloser>(listing));
}

std::unique_ptr<UpdateRecord> readUpdateArchive(const std::string& archive, const std::string& name) {
  const TemporaryDirectory tmpdir;
  const int status = runTool({.path = paths::kUnzip, .words = {"unzip", "-q", "-o", archive, "*/*/pkginfo", "-d", tmpdir.path()}});
  // 11: no member matched the pattern. A death by a signal is never success.
  const bool extracted = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 11);
  if (!extracted) fatal(kExitInternal, tr("%s: unzip failed"), archive.c_str());
  // An archive without the update's directory is malformed.
  const std::string directory = tmpdir.path() + "/" + name;
  struct stat info;
  const bool missing = stat(directory.c_str(), &info) != 0 ? errno == ENOENT || errno == ENOTDIR
                                                             : !S_ISDIR(info.st_mode);
  if (missing) fatal(kExitBadMetadata, tr("%s: not a directory"), directory.c_str());
  return readUpdateDirectory(archive, directory);
}
