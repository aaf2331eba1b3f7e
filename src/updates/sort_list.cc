// Update lists and the records kept of drafts.
#include <algorithm>
#include <memory>
#include <cstring>
#include <new>

#include "runtime/terminal_text.h"
#include "updates/kept_memory.h"
#include "updates/update_id.h"
#include "updates/update_record.h"

namespace {

// An ID without a dash is malformed metadata of context, the file it came from.
UpdateResult<UpdateIdView> viewedId(const char* context, std::string_view id) {
  if (const std::optional<UpdateIdView> view = viewUpdateId(id)) return *view;
  return updateError(kExitBadMetadata, tr("%s: Bad update ID %s"), context, escapedForTerminal(id).c_str());
}

}  // namespace

UpdateResult<SortId> keptUpdateId(const char* context, std::string_view id) {
  const UpdateResult<UpdateIdView> view = viewedId(context, id);
  if (!view.ok()) return std::move(view.error());
  return SortId{keptText(id), view.value().baseLength, view.value().revision};
}

UpdateStatus addIdToList(const char* context, SortList* list, std::string_view id) {
  const UpdateResult<UpdateIdView> viewed = viewedId(context, id);
  if (!viewed.ok()) return std::move(viewed.error());
  const UpdateIdView* parsed = &viewed.value();
  auto same = std::find_if(list->begin(), list->end(), [&](const SortId& entry) { return entry.base() == parsed->base(); });
  if (same != list->end() && parsed->revision <= same->revision) return std::nullopt;
  const SortId kept{keptText(id), parsed->baseLength, parsed->revision};
  if (same == list->end()) {
    list->push_back(kept);
  } else {
    *same = kept;
  }
  return std::nullopt;
}

UpdateStatus addIdsToList(const char* context, SortList* list, std::string_view text) {
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string_view::npos) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (UpdateStatus failed = addIdToList(context, list, text.substr(start, end - start))) return failed;
    start = end;
  }
  return std::nullopt;
}

UpdateRecord* keptRecord(const UpdateDraft& draft) {
  const size_t listed = draft.requirements.size() + draft.obsoletes.size();
  const size_t propertiesSize = draft.properties ? draft.properties->size() + 1 : 0;
  auto* record = new (keptBytes(sizeof(UpdateRecord) + listed * sizeof(SortId) + propertiesSize)) UpdateRecord;
  auto* lists = reinterpret_cast<SortId*>(record + 1);
  SortId* end = std::uninitialized_copy(draft.obsoletes.begin(), draft.obsoletes.end(),
                                        std::uninitialized_copy(draft.requirements.begin(), draft.requirements.end(), lists));
  if (draft.properties) memcpy(end, draft.properties->c_str(), propertiesSize);
  record->id = *draft.id;
  record->hasProperties = draft.properties.has_value();
  record->requirementCount = static_cast<uint32_t>(draft.requirements.size());
  record->obsoleteCount = static_cast<uint32_t>(draft.obsoletes.size());
  return record;
}
