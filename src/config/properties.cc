#include "config/properties.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "config/properties_syntax.h"
#include "runtime/fatal.h"
#include "runtime/whole_file.h"

namespace {

// A physical line is read in pieces of at most this many bytes, the newline
// included; each piece is a line of its own and is counted.
constexpr size_t kPieceSize = 999;

[[noreturn]] void propertiesSyntaxError(const char* path, int lineNumber) {
  fatal(kExitFailure, tr("%s: error on line %d"), path, lineNumber);
}

void propertiesAdd(Properties& table, std::string key, std::string value) {
  table.entries[std::move(key)].push_back(std::move(value));
}

// The piece that fgets with a buffer of kPieceSize + 1 bytes would read from
// text at pos: up to and with the next newline, at most kPieceSize bytes.
std::string_view pieceAt(std::string_view text, size_t pos) {
  const std::string_view window = text.substr(pos, kPieceSize);
  const size_t newline = window.find('\n');
  return newline == std::string_view::npos ? window : window.substr(0, newline + 1);
}

// Reads the file whole: false (errno set) when it cannot be opened or read.
bool readFile(const char* path, std::string& text) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info;
  const bool read = fstat(fd, &info) == 0 && readWholeFile(fd, info, text);
  const int error = errno;
  close(fd);
  errno = error;
  return read;
}

}  // namespace

std::unique_ptr<Properties> newProperties(const char* name, int /*expectedEntries*/) {
  auto table = std::make_unique<Properties>();
  table->name = name;
  return table;
}

int propertiesLoad(Properties& table, const char* path) {
  std::string text;
  const bool whole = readFile(path, text);
  const int readErrno = errno;
  if (!whole && text.empty()) return -1;
  int lineNumber = 0;
  for (size_t pos = 0; pos < text.size();) {
    const std::string_view piece = pieceAt(text, pos);
    pos += piece.size();
    // A piece cut short by a read error is dropped, as fgets drops it.
    if (!whole && pos == text.size() && piece.back() != '\n' && piece.size() < kPieceSize) break;
    ++lineNumber;
    // A NUL byte ends the piece's text, as it ends any C string.
    PropertyLine line = propertiesParseLine(piece.substr(0, piece.find('\0')));
    if (line.kind == PropertyLine::Kind::SyntaxError) propertiesSyntaxError(path, lineNumber);
    if (line.kind == PropertyLine::Kind::Pair)
      propertiesAdd(table, std::move(line.key), std::move(line.value));
  }
  // A read error is not the end of the file: the caller reports it as it
  // reports a file that cannot be opened.
  if (whole) return 0;
  errno = readErrno;
  return -1;
}

const char* propertiesGet(const Properties& table, const char* key) {
  const auto found = table.entries.find(std::string_view(key));
  if (found == table.entries.end()) return nullptr;
  return found->second.back().c_str();
}

void propertiesSet(Properties& table, const char* key, const char* value) {
  auto found = table.entries.find(std::string_view(key));
  if (found == table.entries.end())
    propertiesAdd(table, key, value);
  else
    found->second.back() = value;
}
