#include "runtime/argv.h"

#include <cstdio>
#include <cstring>

void arglist_concat_argv(Arglist* list, const char* const* argv) {
  for (; *argv != nullptr; ++argv) list->words.emplace_back(*argv);
}

void arglist_concat_va(Arglist* list, va_list args) {
  while (const char* word = va_arg(args, const char*)) list->words.emplace_back(word);
}

void arglist_vconcat(Arglist* list, ...) {
  va_list args;
  va_start(args, list);
  arglist_concat_va(list, args);
  va_end(args);
}

void arglist_concat_arglist(Arglist* list, const Arglist& other) {
  const std::vector<std::string> copy = other.words;  // appending a list to itself doubles it
  list->words.insert(list->words.end(), copy.begin(), copy.end());
}

void arglist_concat_opt_arg(Arglist* list, char option, const char* value) {
  list->words.push_back(std::string{'-', option});
  if (value != nullptr) list->words.emplace_back(value);
}

void arglist_concat_arg(Arglist* list, const char* word) { list->words.emplace_back(word); }
void arglist_concat_arg(Arglist* list, const std::string& word) { list->words.push_back(word); }

int arglist_count(const Arglist& list) { return static_cast<int>(list.words.size()); }

void arglist_free(Arglist* list) { list->words.clear(); }

std::string arglist_tostring(const Arglist& list) {
  std::string text;
  for (const std::string& word : list.words) {
    if (word.empty()) continue;
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}
