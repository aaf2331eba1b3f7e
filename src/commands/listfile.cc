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
  bool continued = false;  // the piece goes on a line that an earlier piece began
  for (;;) {
    piece[kPieceSize - 1] = 'X';  // stays unless the read filled the buffer
    if (fgets(piece, kPieceSize, file.get()) == nullptr) break;
    const bool full = piece[kPieceSize - 1] == '\0';
    const bool lineGoesOn = full && piece[kPieceSize - 2] != '\n';
    piece[strcspn(piece, "\n")] = '\0';
    if (!continued) onLine(piece);
    continued = lineGoesOn;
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
