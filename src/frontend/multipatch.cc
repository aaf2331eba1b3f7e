// Placeholder update list: the full module comes with the command front end.
#include "frontend/multipatch.h"

void multiPatchParseOpt(SubCommand* sc, char option, const char* arg) { mendorParseOpt(sc, option, arg); }
void multiPatchValidate(SubCommand* sc, int argc, char** argv) { mendorValidate(sc, argc, argv); }
int multiPatchListSize() { return 0; }
const char** multiPatchArray() {
  static const char* empty[] = {nullptr};
  return empty;
}
char* multiPatchCommaList() { return nullptr; }
int multiPatchExecute(MultiPatchSubCommand*, int, char**) { return 0; }
