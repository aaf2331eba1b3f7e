// Usage listings and the syntax-error exit.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/frontend_internal.h"
#include "runtime/fatal.h"

namespace {

constexpr const char* kUsageIndent = "    ";

void printUsageHeading(FILE* out) { fprintf(out, "%s\n", tr("Usage:")); }

void printUsageStrings(FILE* out, const std::vector<const char*>& texts) {
  for (const char* text : texts) prefixEachLine(out, kUsageIndent, text);
}

void printGeneralUsage(FILE* out) {
  printUsageHeading(out);
  for (const Command& command : commandTable()) printUsageStrings(out, command.usage());
}

}  // namespace

// Prints nothing for a null or empty text. "a\nb" and "a\nb\n" both give two lines, since a final
// newline starts no further line, but an empty line in the middle still gets its prefix.
void prefixEachLine(FILE* out, const char* prefix, const char* text) {
  while (text != nullptr && *text != '\0') {
    const char* newline = strchr(text, '\n');
    if (newline == nullptr) {
      fprintf(out, "%s%s\n", prefix, text);
      return;
    }
    // The line is not terminated inside text, so the precision limits how much is printed.
    fprintf(out, "%s%.*s\n", prefix, static_cast<int>(newline - text), text);
    text = newline + 1;
  }
}

void printUsageFor(const Command& command) {
  printUsageHeading(stderr);
  printUsageStrings(stderr, command.usage());
}

void usage() {
  printGeneralUsage(stderr);
  fatal(kExitSuccess, nullptr);
}

// Unlike usage, writes to stdout and leaves the exit to its caller.
int printHelp() {
  printGeneralUsage(stdout);
  return kExitSuccess;
}

// Prints the message, a blank line and the command's usage, then exits. A null format leaves out
// the message only.
void fatalSyntax(const Command& command, const char* format, ...) {
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
  }
  fputc('\n', stderr);
  printUsageFor(command);
  // The null format adds no further message; only the exit status matters here.
  fatal(kExitSyntax, nullptr);
}
