// Update lists. The ID lists of a record keep one node per base, in the order
// the bases were first named, at the highest revision named.
#include <algorithm>

#include "updates/update_id.h"
#include "updates/update_record.h"

UpdateStatus addIdToList(const char* context, SortList* list, const std::string& id) {
  UpdateResult<UpdateId> parsed = parseUpdateId(context, id);
  if (!parsed.ok()) return std::move(parsed.error());
  auto same = std::find_if(list->begin(), list->end(),
                           [&](const SortEntry& entry) { return entry.id.base == parsed.value().base; });
  if (same == list->end()) {
    list->push_back({std::move(parsed.value())});
  } else if (parsed.value().revision > same->id.revision) {
    same->id = std::move(parsed.value());
  }
  return std::nullopt;
}

UpdateStatus addIdsToList(const char* context, SortList* list, const std::string& text) {
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    const size_t end = text.find(' ', start);
    if (UpdateStatus failed = addIdToList(context, list, text.substr(start, end - start))) return failed;
    start = end;
  }
  return std::nullopt;
}
