// Update lists. The ID lists of a record keep one node per base, in the order
// the bases were first named, at the highest revision named; the sorter's main
// list gets one node per update read, duplicates included.
#include <algorithm>

#include "updates/update_id.h"
#include "updates/patch.h"

PatchListEntry newpatchlistentry(const char* context, const std::string& id) {
  PatchListEntry entry;
  entry.id = id;
  UpdateId parsed = parseUpdateId(context, id);
  entry.base = std::move(parsed.base);
  entry.revision = parsed.revision;
  return entry;
}

void patchlistaddid(const char* context, PatchList* list, const std::string& id) {
  const UpdateId parsed = parseUpdateId(context, id);
  auto same = std::find_if(list->begin(), list->end(),
                           [&](const PatchListEntry& entry) { return entry.base == parsed.base; });
  if (same == list->end()) {
    list->push_back(newpatchlistentry(context, id));
  } else if (parsed.revision > same->revision) {
    same->revision = parsed.revision;
    same->id = id;
  }
}

void patchlistaddids(const char* context, PatchList* list, const std::string& text) {
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    const size_t end = text.find(' ', start);
    patchlistaddid(context, list, text.substr(start, end - start));
    start = end;
  }
}

void patchlistaddpatch(const char* context, PatchList* list, Patch* record) {
  list->emplace_back(newpatchlistentry(context, *record->id)).patch = record;
}
