// Update lists. The ID lists of a record keep one node per base, in the order
// the bases were first named, at the highest revision named; the sorter's main
// list gets one node per update read, duplicates included.
#include <algorithm>

#include "updates/update_id.h"
#include "updates/update_record.h"

SortEntry newSortEntry(const char* context, const std::string& id) {
  SortEntry entry;
  entry.id = id;
  UpdateId parsed = parseUpdateId(context, id);
  entry.base = std::move(parsed.base);
  entry.revision = parsed.revision;
  return entry;
}

void addIdToList(const char* context, SortList* list, const std::string& id) {
  const UpdateId parsed = parseUpdateId(context, id);
  auto same = std::find_if(list->begin(), list->end(),
                           [&](const SortEntry& entry) { return entry.base == parsed.base; });
  if (same == list->end()) {
    list->push_back(newSortEntry(context, id));
  } else if (parsed.revision > same->revision) {
    same->revision = parsed.revision;
    same->id = id;
  }
}

void addIdsToList(const char* context, SortList* list, const std::string& text) {
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    const size_t end = text.find(' ', start);
    addIdToList(context, list, text.substr(start, end - start));
    start = end;
  }
}

void addRecordToList(const char* context, SortList* list, UpdateRecord* record) {
  list->emplace_back(newSortEntry(context, *record->id)).patch = record;
}
