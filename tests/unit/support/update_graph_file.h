// Reads an update cross-reference: one update a line, its ID, then requires=
// and obsoletes= with comma-separated IDs. Shared by the graph tests and the
// benchmarks.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct GraphUpdate {
  std::string id;
  std::vector<std::string> requirements;
  std::vector<std::string> obsoletes;
};

inline std::vector<std::string> commaList(const std::string& text) {
  std::vector<std::string> ids;
  std::stringstream in(text);
  for (std::string id; std::getline(in, id, ',');) ids.push_back(id);
  return ids;
}

// Empty when the file is missing: the caller fails on that, never skips.
inline std::vector<GraphUpdate> readUpdateGraph(const std::string& path) {
  std::vector<GraphUpdate> graph;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    std::stringstream words(line);
    GraphUpdate update;
    if (!(words >> update.id)) continue;
    for (std::string word; words >> word;) {
      if (word.rfind("requires=", 0) == 0) update.requirements = commaList(word.substr(9));
      if (word.rfind("obsoletes=", 0) == 0) update.obsoletes = commaList(word.substr(10));
    }
    graph.push_back(update);
  }
  return graph;
}
