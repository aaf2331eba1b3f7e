// Argument words: the words of a command line that mendor hands to another
// program, kept as a plain vector and flattened into an argument vector to
// execute it.
#pragma once

#include <string>
#include <vector>

void appendArgv(std::vector<std::string>* words, const char* const* argv);
void appendWords(std::vector<std::string>* words, const std::vector<std::string>& more);
// "-" and the letter as one word, then the value as a word of its own unless null.
void appendOption(std::vector<std::string>* words, char option, const char* value);
void appendWord(std::vector<std::string>* words, const char* word);
void appendWord(std::vector<std::string>* words, const std::string& word);
int wordCount(const std::vector<std::string>& words);
// The non-empty words joined by single spaces.
std::string joinWords(const std::vector<std::string>& words);
