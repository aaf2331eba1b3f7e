// Usage listings and the syntax-error exit.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/frontend_internal.h"
#include "runtime/util.h"

namespace {

constexpr const char* kUsageIndent = "    ";

void printUsageHeading() { fprintf(stderr, "%s\n", tr("Usage:")); }

void printUsageStrings(const char** strings) {
  for (; *strings != nullptr; ++strings) prefixEachLine(stderr, kUsageIndent, *strings);
}

}  // namespace

void prefixEachLine(FILE* out, const char* prefix, const char* text) {
  while (text != nullptr && *text != '\0') {
    const char* newline = strchr(text, '\n');
    if (newline == nullptr) {
      fprintf(out, "%s%s\n", prefix, text);
      return;
    }
    fprintf(out, "%s%.*s\n", prefix, static_cast<int>(newline - text), text);
    text = newline + 1;
  }
}

void printUsageFor(SubCommand* sc) {
  printUsageHeading();
  printUsageStrings(sc->subcommandUsage(sc));
}

void usage() {
  printUsageHeading();
  for (SubCommand*** entry = subcmds; *entry != nullptr; ++entry) printUsageStrings((**entry)->generalUsage(**entry));
  fatal(kExitSuccess, nullptr);
}

void fatalSyntax(SubCommand* sc, const char* format, ...) {
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
  }
  fputc('\n', stderr);
  printUsageFor(sc);
  fatal(kExitSyntax, nullptr);
}
