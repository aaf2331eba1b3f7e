// The update cross-reference of the graph tests: a piece of a real-world one
// (tests/unit/data/update-graph-piece.txt), or the file MENDOR_UPDATE_GRAPH
// names, such as the whole of it for a longer run. One update a line: its ID,
// then requires= and obsoletes= with comma-separated IDs.
#pragma once

#include <cstdlib>
#include <string>

#include "support/update_graph_file.h"

inline std::string updateGraphPath() {
  const char* given = getenv("MENDOR_UPDATE_GRAPH");
  return given != nullptr ? given : MENDOR_UNIT_DATA "/update-graph-piece.txt";
}
