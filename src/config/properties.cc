#include "config/properties.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/properties_syntax.h"
#include "runtime/fatal.h"

namespace {

// A physical line is read in pieces of at most this many bytes, the newline
// included; each piece is a line of its own and is counted.
constexpr int kPieceSize = 999;

[[noreturn]] void propertiesSyntaxError(const char* path, int lineNumber) {
  fatal(kExitFailure, tr("%s: error on line %d"), path, lineNumber);
}

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

void propertiesAdd(Properties& table, std::string key, std::string value) {
  table.entries[std::move(key)].push_back(std::move(value));
}

}  // namespace

std::unique_ptr<Properties> newProperties(const char* name, int /*expectedEntries*/) {
  auto table = std::make_unique<Properties>();
  table->name = name;
  return table;
}

int propertiesLoad(Properties& table, const char* path) {
  std::unique_ptr<FILE, FileCloser> stream(fopen(path, "re"));
  if (!stream) return -1;
  FILE* file = stream.get();

  char piece[kPieceSize + 1];
  int lineNumber = 0;
  while (fgets(piece, sizeof piece, file) != nullptr) {
    ++lineNumber;
    // A NUL byte ends the piece's text, as it ends any C string.
    PropertyLine line = propertiesParseLine(std::string_view(piece, strlen(piece)));
    if (line.kind == PropertyLine::Kind::SyntaxError) propertiesSyntaxError(path, lineNumber);
    if (line.kind == PropertyLine::Kind::Pair)
      propertiesAdd(table, std::move(line.key), std::move(line.value));
  }
  // A read error is not the end of the file: the caller reports it as it
  // reports a file that cannot be opened.
  const bool failed = ferror(file) != 0;
  const int readErrno = errno;
  stream.reset();
  if (failed) {
    errno = readErrno;
    return -1;
  }
  return 0;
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
