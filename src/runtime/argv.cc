#include "runtime/argv.h"

#include <cstdio>
#include <cstring>

void appendArgv(Arglist* list, const char* const* argv) {
  for (; *argv != nullptr; ++argv) list->words.emplace_back(*argv);
}

void appendList(Arglist* list, const Arglist& other) {
  const std::vector<std::string> copy = other.words;  // appending a list to itself doubles it
  list->words.insert(list->words.end(), copy.begin(), copy.end());
}

void appendOption(Arglist* list, char option, const char* value) {
  list->words.push_back(std::string{'-', option});
  if (value != nullptr) list->words.emplace_back(value);
}

void appendWord(Arglist* list, const char* word) { list->words.emplace_back(word); }
void appendWord(Arglist* list, const std::string& word) { list->words.push_back(word); }

int wordCount(const Arglist& list) { return static_cast<int>(list.words.size()); }

std::string joinWords(const Arglist& list) {
  std::string text;
  for (const std::string& word : list.words) {
    if (word.empty()) continue;
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}
