#include "commands/listfile.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "runtime/fatal.h"

namespace {

constexpr int kPieceSize = 1000;  // 999 bytes and the terminator

struct FileCloser {
  void operator()(FILE* file) const { fclose(file); }
};

}  // namespace

void forEachListLine(const char* path, const std::function<void(const char*)>& onLine) {
  std::unique_ptr<FILE, FileCloser> file(fopen(path, "r"));
  if (!file) fatalPerror(kExitSyntax, path);
  char piece[kPieceSize];
  while (fgets(piece, kPieceSize, file.get()) != nullptr) {
    piece[strcspn(piece, "\n")] = '\0';
    onLine(piece);
  }
  // A read error (a directory, an I/O error) is as fatal as a failed open:
  // the list must not silently come out shorter than the file.
  if (ferror(file.get())) fatalPerror(kExitSyntax, path);
}

const sysv::CompiledPattern* compileListPattern(const char* pattern) {
  const sysv::CompiledPattern* compiled = sysv::regcmp(pattern);
  if (compiled == nullptr) fatal(kExitInternal, tr("Bad filter \"%s\""), pattern);
  return compiled;
}
