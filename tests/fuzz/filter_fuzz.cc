// The output filters: whatever a tool writes, every table's pass shows on
// standard output and standard error what the plain way shows (lines read
// with fgets, every row decided by its expression), with a block's bytes
// looked at 32 and 16 bytes at a time.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "commands/add.h"
#include "commands/remove_internal.h"
#include "commands/service.h"
#include "fuzz_support.h"
#include "runtime/piece_reader.h"
#include "support/plain_filter.h"

namespace {

const FilterRule* const kTables[] = {addOutFilter,      addErrFilter,   logFilter,
                                     analyzeFilter,     analyzeErrFilter, downloadFilter,
                                     removal::removeOutFilter, removal::removeErrFilter};

std::string contentOf(int fd) {
  std::string content;
  char buffer[4096];
  ssize_t got;
  lseek(fd, 0, SEEK_SET);
  while ((got = read(fd, buffer, sizeof buffer)) > 0) content.append(buffer, static_cast<size_t>(got));
  return content;
}

// What the pass over the input writes to standard output, and to standard
// error, each on its own (the plain way writes its printed lines later).
struct Shown {
  std::string out;
  std::string err;
  bool operator==(const Shown&) const = default;
};

template <typename Pass>
Shown shownBy(Pass pass, const FilterRule* table, int input) {
  fflush(nullptr);
  const int out = memfd_create("fuzz-out", 0);
  const int err = memfd_create("fuzz-err", 0);
  const int savedOut = dup(STDOUT_FILENO);
  const int savedErr = dup(STDERR_FILENO);
  if (out < 0 || err < 0 || savedOut < 0 || savedErr < 0) fuzz::violated("memfd_create, dup");
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
  lseek(input, 0, SEEK_SET);
  pass(dup(input), table);
  fflush(nullptr);
  dup2(savedOut, STDOUT_FILENO);
  dup2(savedErr, STDERR_FILENO);
  close(savedOut);
  close(savedErr);
  Shown shown{contentOf(out), contentOf(err)};
  close(out);
  close(err);
  return shown;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::catchErrorExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int input = memfd_create("fuzz-input", 0);
  if (ftruncate(input, 0) != 0 || pwrite(input, data, size, 0) != static_cast<ssize_t>(size))
    fuzz::violated("writing the input file");
  for (const FilterRule* table : kTables) {
    const Shown plain = shownBy(testsupport::plainPass, table, input);
    for (const bool wide : {true, false}) {
      PieceReader::markNewlinesWide(wide);
      fuzz::require(shownBy(testsupport::fastPass, table, input) == plain, "the pass shows what the plain way shows");
    }
  }
  return 0;
}
