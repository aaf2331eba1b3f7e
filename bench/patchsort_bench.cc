// How the dependency sorter scales with the size of the download directory:
// a synthetic set in which every update requires the next (one chain as deep
// as the set) and one seven further on, a tenth of the bases present at two
// revisions and every twentieth update obsoleting another base. The reported
// complexity is fitted over the sizes run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "updates/update_sort.h"
#include "support/update_tree.h"

namespace {

std::string idOf(int n, int revision) {
  char id[16];
  snprintf(id, sizeof id, "%06d-%02d", 100000 + n, revision);
  return id;
}

std::string pkginfoOf(int n, int count) {
  std::string text = "QELM_PATCHID=" + idOf(n, 2) + "\n";
  if (n + 1 < count) {
    text += "QELM_REQUIRES=" + idOf(n + 1, 1);
    if (n + 7 < count) text.append(" ").append(idOf(n + 7, 2));
    text += "\n";
  }
  if (n % 20 == 0 && n + 3 < count) text += "QELM_OBSOLETES=" + idOf(n + 3, 9) + "\n";
  return text;
}

std::vector<std::string> makeSet(const UpdateTree& tree, int count) {
  std::vector<std::string> paths;
  for (int n = 0; n < count; ++n) {
    paths.push_back(tree.update(idOf(n, 2), pkginfoOf(n, count)));
    if (n % 10 == 0) paths.push_back(tree.update(idOf(n, 1), "QELM_PATCHID=" + idOf(n, 1) + "\n"));
  }
  return paths;
}

void countReport(void* context, UpdateRecord*) { ++*static_cast<long*>(context); }

void BM_Patchsort(benchmark::State& state) {
  const UpdateTree tree;
  const std::vector<std::string> paths = makeSet(tree, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    long reported = 0;
    const UpdateStatus failed = sortUpdates(paths, noArchives, [&](UpdateRecord* update) { countReport(&reported, update); });
    if (failed) std::abort();
    benchmark::DoNotOptimize(reported);
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_Patchsort)->RangeMultiplier(2)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
