// The installer's output table over installer output made from the real
// update graph: per update the routine lines, the installed packages (a
// hidden stretch) and the result; the log line once at the end, as one run
// of the installer names its log.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "commands/add.h"
#include "runtime/readlogfile.h"
#include "update_graph.h"

namespace {

// The installer's lines for one update.
std::string installerLines(const GraphUpdate& u) {
  const std::string base = u.id.substr(0, u.id.find('-'));
  return "\nChecking installed patches...\nVerifying sufficient filesystem capacity (dry run method)...\n"
         "Installing patch packages...\n\nPatch packages installed:\n  ORVXa" + base + "\n  ORVXb" + base +
         "\n\nPatch " + u.id + " has been successfully installed.\nExecuting postpatch script...\n";
}

// At least the given number of lines.
std::string installerOutput(size_t lines) {
  std::string text;
  size_t count = 0;
  for (size_t copy = 0; count < lines; ++copy) {
    for (const GraphUpdate& u : realGraph()) {
      const std::string piece = installerLines(u);
      text += piece;
      count += static_cast<size_t>(std::count(piece.begin(), piece.end(), '\n'));
      if (count >= lines) break;
    }
  }
  return text + "See /var/log/updinstall/" + realGraph().front().id + "/log for details\n";
}

// Lines that the table prints, each as it is.
std::string plainLines(size_t lines) {
  std::string text;
  char line[64];
  for (size_t n = 0; n < lines; ++n)
    text.append(line, static_cast<size_t>(snprintf(line, sizeof line, "line %07zu of plain generated installer output\n", n)));
  return text;
}

void filterThroughTheTable(benchmark::State& state, const std::string& text) {
  const int input = memfd_create("installer-output", 0);
  if (write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) state.SkipWithError("write");
  // Printed lines go to /dev/null, and so do the messages about the logs
  // named, which do not exist.
  const int null = open("/dev/null", O_WRONLY);
  fflush(nullptr);
  const int savedOut = dup(STDOUT_FILENO);
  const int savedErr = dup(STDERR_FILENO);
  for (auto _ : state) {
    lseek(input, 0, SEEK_SET);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    FilterPass pass(addOutFilter);
    filterStream(dup(input), pass);
    showRememberedLogFile(pass);
    fflush(nullptr);
    dup2(savedOut, STDOUT_FILENO);
    dup2(savedErr, STDERR_FILENO);
  }
  close(savedOut);
  close(savedErr);
  close(null);
  close(input);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_AddOutputFilter(benchmark::State& state) {
  filterThroughTheTable(state, installerOutput(static_cast<size_t>(state.range(0))));
}

void BM_AddOutputFilterPlainLines(benchmark::State& state) {
  filterThroughTheTable(state, plainLines(static_cast<size_t>(state.range(0))));
}

BENCHMARK(BM_AddOutputFilter)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_AddOutputFilterPlainLines)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
