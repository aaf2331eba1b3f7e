// Argument lists: the words of a command line that mendor hands to another
// program, flattened into an argument vector to execute it.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

struct Arglist {
  std::vector<std::string> words;
};

void arglist_concat_argv(Arglist* list, const char* const* argv);
// String arguments ended by a null pointer.
void arglist_vconcat(Arglist* list, ...) __attribute__((sentinel));
void arglist_concat_va(Arglist* list, va_list args);
void arglist_concat_arglist(Arglist* list, const Arglist& other);
// "-" and the letter as one word, then the value as a word of its own unless null.
void arglist_concat_opt_arg(Arglist* list, char option, const char* value);
void arglist_concat_arg(Arglist* list, const char* word);
void arglist_concat_arg(Arglist* list, const std::string& word);
int arglist_count(const Arglist& list);
void arglist_free(Arglist* list);
// The non-empty words joined by single spaces.
std::string arglist_tostring(const Arglist& list);
