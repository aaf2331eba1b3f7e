/*
 * Looks up the command's own options and keeps update IDs as compact runs, which forwardedWords
 * merges back among the other words. The stored positions hold only while forwarded and updateIds
 * grow at their ends.
 */
#include "commands/invocation.h"

#include <algorithm>

#include "runtime/argv.h"

const char* lastOptionValue(const Invocation& invocation, char letter) {
  const char* value = nullptr;
  for (const GivenOption& option : invocation.ownOptions)
    if (option.letter == letter) value = option.value;
  return value;
}

bool optionGiven(const Invocation& invocation, char letter) {
  return std::ranges::any_of(invocation.ownOptions, [letter](const GivenOption& option) { return option.letter == letter; });
}

void addUpdateId(Invocation& invocation, const char* id) {
  std::vector<ForwardedIdRun>& runs = invocation.forwardedIdRuns;
  // A run continues only if no word was forwarded since its last ID. IDs A and B, two forwarded
  // words, then C give the runs {0, 0, 2} and {2, 2, 1}.
  const bool continues = !runs.empty() && runs.back().wordAt == invocation.forwarded.size() &&
                         runs.back().firstId + runs.back().count == invocation.updateIds.size();
  if (!continues) runs.push_back({invocation.forwarded.size(), invocation.updateIds.size(), 0});
  ++runs.back().count;
  invocation.updateIds.emplace_back(id);
}

std::vector<std::string> forwardedWords(const Invocation& invocation) {
  std::vector<std::string> words;
  size_t wordAt = 0;
  for (const ForwardedIdRun& run : invocation.forwardedIdRuns) {
    words.insert(words.end(), invocation.forwarded.begin() + wordAt, invocation.forwarded.begin() + run.wordAt);
    wordAt = run.wordAt;
    for (size_t at = run.firstId; at < run.firstId + run.count; ++at)
      appendOption(&words, 'i', invocation.updateIds[at].c_str());
  }
  // The words after the last run, or all of them when there is no run.
  words.insert(words.end(), invocation.forwarded.begin() + wordAt, invocation.forwarded.end());
  return words;
}
