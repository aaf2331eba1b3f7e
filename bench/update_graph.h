// The real update cross-reference as benchmark input: read once, scaled to any
// size by copies whose bases are renamed, and written as an installed-update
// report.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/update_graph_file.h"

// MENDOR_UPDATE_GRAPH, else the shared data beside the checkout.
inline std::string updateGraphPath() {
  const char* path = getenv("MENDOR_UPDATE_GRAPH");
  return path != nullptr ? path : MENDOR_DEFAULT_UPDATE_GRAPH;
}

inline const std::vector<GraphUpdate>& realGraph() {
  static const std::vector<GraphUpdate> graph = [] {
    std::vector<GraphUpdate> read = readUpdateGraph(updateGraphPath());
    if (read.empty()) {
      fprintf(stderr, "%s: no updates (set MENDOR_UPDATE_GRAPH)\n", updateGraphPath().c_str());
      exit(1);
    }
    return read;
  }();
  return graph;
}

// Copy k of an ID: the leading digit of its base moved on by k among 1 to 9,
// so that IDs keep their six digits (copy 0 is the graph itself).
inline std::string renamed(const std::string& id, size_t copy) {
  std::string name = id;
  name[0] = static_cast<char>('1' + (name[0] - '1' + copy) % 9);
  return name;
}

// The first count updates of the graph repeated with renamed bases.
inline std::vector<GraphUpdate> scaledGraph(size_t count) {
  const std::vector<GraphUpdate>& graph = realGraph();
  std::vector<GraphUpdate> scaled;
  for (size_t n = 0; n < count; ++n) {
    const size_t copy = n / graph.size();
    GraphUpdate u = graph[n % graph.size()];
    u.id = renamed(u.id, copy);
    for (std::string& r : u.requirements) r = renamed(r, copy);
    for (std::string& o : u.obsoletes) o = renamed(o, copy);
    scaled.push_back(u);
  }
  return scaled;
}

inline std::string joined(const std::vector<std::string>& words, const char* separator) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i == 0 ? "" : separator) + words[i];
  return text;
}

// One report line an update, as the report tool writes it.
inline std::string installedReport(const std::vector<GraphUpdate>& updates) {
  std::string text;
  for (const GraphUpdate& u : updates)
    text += "Patch: " + u.id + " Obsoletes: " + joined(u.obsoletes, ", ") + " Requires: " + joined(u.requirements, ", ") +
            " Incompatibles:  Packages: ORVXp" + u.id.substr(0, u.id.find('-')) + "\n";
  return text;
}

// The update the most others require: the one a removal of many waits for.
inline std::string mostRequired(const std::vector<GraphUpdate>& updates) {
  std::string best;
  int bestCount = -1;
  std::unordered_map<std::string, int> required;
  for (const GraphUpdate& u : updates)
    for (const std::string& r : u.requirements)
      if (++required[r] > bestCount) {
        bestCount = required[r];
        best = r;
      }
  return best;
}
