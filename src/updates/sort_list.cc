// Update lists. The ID lists of a record keep one node per base, in the order
// the bases were first named, at the highest revision named.
#include <algorithm>

#include "updates/update_id.h"
#include "updates/update_record.h"

SortEntry newSortEntry(const char* context, const std::string& id) {
  SortEntry entry;
  entry.id = parseUpdateId(context, id);
  return entry;
}

void addIdToList(const char* context, SortList* list, const std::string& id) {
  const UpdateId parsed = parseUpdateId(context, id);
  auto same = std::find_if(list->begin(), list->end(),
                           [&](const SortEntry& entry) { return entry.id.base == parsed.base; });
  if (same == list->end()) {
    list->push_back(newSortEntry(context, id));
  } else if (parsed.revision > same->id.revision) {
    same->id = parsed;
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
