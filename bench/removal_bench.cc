// The removal order's two stages over installed-update reports built from the
// real update graph, scaled by renamed bases: parsing the report, and
// resolving the links and walking them for the update the most others
// require.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "update_graph.h"
#include "updates/installed.h"
#include "updates/resolve.h"

namespace {

Inventory parsed(std::string& report) {
  FILE* stream = fmemopen(report.data(), report.size(), "r");
  Inventory inventory;
  if (readInstalled(stream, "the report", inventory)) std::abort();
  fclose(stream);
  return inventory;
}

void BM_ReportParser(benchmark::State& state) {
  std::string report = installedReport(scaledGraph(static_cast<size_t>(state.range(0))));
  for (auto _ : state) {
    Inventory inventory = parsed(report);
    benchmark::DoNotOptimize(inventory.records.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

void BM_ResolveAndWalk(benchmark::State& state) {
  const std::vector<GraphUpdate> updates = scaledGraph(static_cast<size_t>(state.range(0)));
  std::string report = installedReport(updates);
  const std::string named = mostRequired(updates);
  FILE* sink = fopen("/dev/null", "w");
  for (auto _ : state) {
    state.PauseTiming();
    Inventory inventory = parsed(report);
    state.ResumeTiming();
    resolve(inventory);
    benchmark::DoNotOptimize(printRemovalOrder(inventory, {named}, sink));
    state.PauseTiming();
    inventory = Inventory();
    state.ResumeTiming();
  }
  fclose(sink);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_ReportParser)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ResolveAndWalk)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
