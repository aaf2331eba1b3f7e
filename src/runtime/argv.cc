#include "runtime/argv.h"

void appendArgv(std::vector<std::string>* words, const char* const* argv) {
  for (; *argv != nullptr; ++argv) words->emplace_back(*argv);
}

void appendWords(std::vector<std::string>* words, const std::vector<std::string>& more) {
  const std::vector<std::string> copy = more;  // appending words to themselves doubles them
  words->insert(words->end(), copy.begin(), copy.end());
}

void appendOption(std::vector<std::string>* words, char option, const char* value) {
  words->push_back(std::string{'-', option});
  if (value != nullptr) words->emplace_back(value);
}

void appendWord(std::vector<std::string>* words, const char* word) { words->emplace_back(word); }
void appendWord(std::vector<std::string>* words, const std::string& word) { words->push_back(word); }

int wordCount(const std::vector<std::string>& words) { return static_cast<int>(words.size()); }

std::string joinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}
