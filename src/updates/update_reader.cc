// Reading an update directory or archive into its record from the pkginfo
// files of its packages.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/secrets.h"
#include "runtime/terminal_text.h"
#include "updates/pkginfo_lines.h"
#include "updates/update_id.h"
#include "updates/update_record.h"

namespace {

// A pkginfo line, newline included, may hold at most this many bytes.
constexpr size_t kLongestLine = 4998;

// The text of a line as a C string held it: up to its first zero byte, its
// own newline left out.
std::string_view lineText(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (const void* zero = memchr(line.data(), '\0', line.size()))
    line = line.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - line.data()));
  return line;
}

// The line escaped for the terminal, its own newline kept.
std::string shownLine(std::string_view line) {
  const std::string_view text = lineText(line);
  const bool newlineKept = line.ends_with('\n') && text.size() + 1 == line.size();
  return escapedForTerminal(text) + (newlineKept ? "\n" : "");
}

constexpr std::string_view kKeyStart = "QELM_";
constexpr std::string_view kIdKey = "QELM_PATCHID=";
constexpr std::string_view kPropertiesKey = "QELM_PATCH_PROPERTIES=";
constexpr std::string_view kObsoletesKey = "QELM_OBSOLETES=";
constexpr std::string_view kRequiresKey = "QELM_REQUIRES=";

// The value after key when text begins with it.
bool startsWith(std::string_view text, std::string_view key, std::string_view* value) {
  if (!text.starts_with(key)) return false;
  *value = text.substr(key.size());
  return true;
}

// Every key begins with "QELM_"; the byte after it tells which it may be.
UpdateStatus takeLine(const char* file, UpdateDraft* draft, std::string_view text) {
  if (text.size() <= kKeyStart.size() || !text.starts_with(kKeyStart)) return std::nullopt;
  std::string_view value;
  switch (text[kKeyStart.size()]) {
    case 'P':
      if (startsWith(text, kIdKey, &value)) return setUpdateId(file, draft, value);
      if (startsWith(text, kPropertiesKey, &value)) draft->properties = value;
      return std::nullopt;
    case 'O':
      if (startsWith(text, kObsoletesKey, &value)) return addIdsToList(file, &draft->obsoletes, value);
      return std::nullopt;
    case 'R':
      if (startsWith(text, kRequiresKey, &value)) return addIdsToList(file, &draft->requirements, value);
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }

 private:
  int fd_;
};

// Calls onName with the name of every entry of the directory open as fd, in
// the order the system lists them, as readdir gives them, until it returns an
// error; a read error ends the listing as its end does.
template <typename OnName>
UpdateStatus forEachEntry(int fd, OnName onName) {
  // Not on the stack, where each of its pages would be touched: the listing
  // of an update directory fills only the first. Nothing lists two at once.
  alignas(dirent64) static std::array<char, 32 * 1024> buffer;
  ssize_t got;
  while ((got = getdents64(fd, buffer.data(), buffer.size())) > 0) {
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += entry->d_reclen;
      if (entry->d_ino == 0) continue;
      if (UpdateStatus failed = onName(entry->d_name)) return failed;
    }
  }
  return std::nullopt;
}

}  // namespace

UpdateStatus overlongPathError(int status, const std::string& path) {
  if (errno == ENAMETOOLONG) return systemError(status, path);
  return std::nullopt;
}

UpdateStatus setUpdateId(const char* file, UpdateDraft* draft, std::string_view id) {
  // The ID names the update's staging directory inside a private temporary
  // directory; metadata must not be able to place it anywhere else.
  if (id.find('/') != std::string_view::npos)
    return updateError(kExitBadMetadata, tr("%s: Bad update ID %s"), file, escapedForTerminal(id).c_str());
  if (draft->id) {
    if (id == draft->id->text) return std::nullopt;
    return updateError(kExitBadMetadata, tr("%s: Patch ID mismatches: %s vs %s"), file,
                       escapedForTerminal(draft->id->text).c_str(), escapedForTerminal(id).c_str());
  }
  UpdateResult<SortId> kept = keptUpdateId(file, id);
  if (!kept.ok()) return std::move(kept.error());
  draft->id = kept.value();
  return std::nullopt;
}

namespace {

UpdateStatus readPkginfoLines(UpdateDraft* draft, const std::string& file, int fd) {
  PkginfoLines lines(fd);
  PkginfoLines::Line spare;
  std::string_view line;
  while (!(line = lines.next(&spare)).empty()) {
    if (line.size() > kLongestLine)
      return updateError(kExitBadMetadata, tr("%s: Line too long: %s"), file.c_str(), shownLine(line).c_str());
    if (UpdateStatus failed = takeLine(file.c_str(), draft, lineText(line))) return failed;
  }
  return std::nullopt;
}

// Reads file, which open gave fd for (-1 when it failed), as readPkginfo does.
UpdateResult<bool> readOpenedPkginfo(UpdateDraft* draft, const std::string& file, int fd) {
  if (fd < 0) {
    if (UpdateStatus overlong = overlongPathError(kExitBadMetadata, file)) return std::move(*overlong);
    // A package without one is passed over; one the user cannot read refuses
    // the update, so that the installer, running as root, never reads it.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return systemError(kExitBadMetadata, file);
  }
  const Descriptor opened(fd);
  if (UpdateStatus failed = readPkginfoLines(draft, file, fd)) return std::move(*failed);
  return true;
}

// The pkginfo file of the package named entry in the update directory open as
// directoryFd, found relative to it: the walk from the root is made once per
// update, not once per package. A path the system would refuse for its length
// is opened whole, so that it is refused as before.
UpdateResult<bool> readPackage(UpdateDraft* draft, const std::string& directory, int directoryFd, const char* entry,
                               std::string* pkginfo) {
  std::string& file = pkginfo->assign(directory).append(1, '/').append(entry).append(1, '/').append(kPkginfoName);
  const int fd = file.size() >= PATH_MAX ? open(file.c_str(), O_RDONLY | O_CLOEXEC)
                                         : openat(directoryFd, file.c_str() + directory.size() + 1, O_RDONLY | O_CLOEXEC);
  return readOpenedPkginfo(draft, file, fd);
}

}  // namespace

UpdateResult<bool> readPkginfo(UpdateDraft* draft, const std::string& file) {
  return readOpenedPkginfo(draft, file, open(file.c_str(), O_RDONLY | O_CLOEXEC));
}

namespace {

ReadUpdate readListedDirectory(const std::string& directory, int fd) {
  if (fd < 0) {
    if (UpdateStatus overlong = overlongPathError(kExitSyntax, directory)) return std::move(*overlong);
    return updateError(kExitBadMetadata, tr("%s: not a directory"), directory.c_str());
  }
  // Kept from one update to the next: once grown, reading one allocates nothing.
  static auto* draftOfUpdate = new UpdateDraft;
  static auto* pkginfo = new std::string;
  UpdateDraft& draft = *draftOfUpdate;
  draft.clear();
  bool readAny = false;
  const Descriptor listing(fd);
  UpdateStatus failed = forEachEntry(fd, [&](const char* entry) -> UpdateStatus {
    if (entry[0] == '.') return std::nullopt;
    UpdateResult<bool> read = readPackage(&draft, directory, fd, entry, pkginfo);
    if (!read.ok()) return std::move(read.error());
    readAny = readAny || read.value();
    return std::nullopt;
  });
  if (failed) return std::move(*failed);
  // Without an ID the update could not be ordered: it is left out alike.
  if (!readAny || !draft.id) {
    fprintf(stderr, tr("%s: does not look like a software patch, ignored\n"), secretMasked(directory).c_str());
    return nullptr;
  }
  return keptRecord(draft);
}

}  // namespace

int openUpdateDirectoryAt(int directoryFd, const char* name) {
  return openat(directoryFd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_DIRECTORY);
}

int openUpdateDirectory(const std::string& directory) { return openUpdateDirectoryAt(AT_FDCWD, directory.c_str()); }

ReadUpdate readUpdateDirectory(const std::string& directory) {
  return readListedDirectory(directory, openUpdateDirectory(directory));
}

ReadUpdate readOpenedUpdateDirectory(const std::string& directory, int fd) { return readListedDirectory(directory, fd); }

ReadUpdate readUpdateArchive(const std::string& archive, const std::string& name, const ArchiveExtractor& extract) {
  UpdateResult<std::unique_ptr<ExtractedArchive>> extracted = extract(archive);
  if (!extracted.ok()) return std::move(extracted.error());
  // An archive without the update's directory is malformed.
  const std::string directory = extracted.value()->directory() + "/" + name;
  struct stat info;
  const bool missing = stat(directory.c_str(), &info) != 0 ? errno == ENOENT || errno == ENOTDIR
                                                             : !S_ISDIR(info.st_mode);
  if (missing) return updateError(kExitBadMetadata, tr("%s: not a directory"), directory.c_str());
  ReadUpdate read = readUpdateDirectory(directory);
  if (read.ok() && read.value() != nullptr) read.value()->archive = true;
  return read;
}
