// Argument lists: the words of a command line that mendor hands to another
// program, flattened into an argument vector to execute it.
#pragma once

#include <string>
#include <vector>

struct Arglist {
  std::vector<std::string> words;
};

void appendArgv(Arglist* list, const char* const* argv);
void appendList(Arglist* list, const Arglist& other);
// "-" and the letter as one word, then the value as a word of its own unless null.
void appendOption(Arglist* list, char option, const char* value);
void appendWord(Arglist* list, const char* word);
void appendWord(Arglist* list, const std::string& word);
int wordCount(const Arglist& list);
// The non-empty words joined by single spaces.
std::string joinWords(const Arglist& list);
