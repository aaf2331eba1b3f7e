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

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The form SortId keeps of a base.
uint32_t baseFormOf(std::string_view base) {
  if (base.size() != 6) return static_cast<uint32_t>(base.size());
  uint32_t value = 0;
  for (const char c : base) {
    if (!isDigit(c)) return 6;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return SortId::kSixDigits | value;
}

// The value of a digit, or more than 9 for any other byte.
unsigned digitValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// An ID of the form nearly every one has, six digits, a dash and one to nine
// digits, split in one pass; false for any other.
bool splitCommonForm(const char* text, size_t size, SortId* id) {
  constexpr size_t kDash = 6;
  if (size <= kDash + 1 || size > kDash + 10 || text[kDash] != '-') return false;
  uint32_t base = 0;
  for (size_t at = 0; at < kDash; ++at) {
    const unsigned digit = digitValue(text[at]);
    if (digit > 9) return false;
    base = base * 10 + digit;
  }
  int revision = 0;
  for (size_t at = kDash + 1; at < size; ++at) {
    const unsigned digit = digitValue(text[at]);
    if (digit > 9) return false;
    revision = revision * 10 + static_cast<int>(digit);
  }
  *id = SortId{text, SortId::kSixDigits | base, revision};
  return true;
}

// The ID of text, which stays until the process ends, split into *id; an ID
// without a dash is malformed metadata of context, the file it came from.
UpdateStatus splitId(const char* context, const char* text, size_t size, SortId* id) {
  if (splitCommonForm(text, size, id)) return std::nullopt;
  const std::optional<UpdateIdView> view = viewUpdateId({text, size});
  if (!view) return updateError(kExitBadMetadata, tr("%s: Bad update ID %s"), context,
                                escapedForTerminal({text, size}).c_str());
  *id = SortId{text, baseFormOf(view->base()), view->revision};
  return std::nullopt;
}

// The list keeps one ID per base, the highest revision named.
void addToList(SortList* list, const SortId& id) {
  auto same = std::find_if(list->begin(), list->end(), [&](const SortId& entry) { return entry.sameBase(id); });
  if (same == list->end()) {
    list->push_back(id);
  } else if (id.revision > same->revision) {
    *same = id;
  }
}

}  // namespace

UpdateResult<SortId> keptUpdateId(const char* context, std::string_view id) {
  SortId split;
  if (UpdateStatus failed = splitId(context, keptText(id), id.size(), &split)) return std::move(*failed);
  return split;
}

UpdateStatus addIdToList(const char* context, SortList* list, std::string_view id) {
  SortId split;
  if (UpdateStatus failed = splitId(context, keptText(id), id.size(), &split)) return failed;
  addToList(list, split);
  return std::nullopt;
}

// The text is kept once, each space after an ID made its end.
UpdateStatus addIdsToList(const char* context, SortList* list, std::string_view text) {
  char* kept = keptWritableText(text);
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string_view::npos) {
    const size_t end = std::min(text.find(' ', start), text.size());
    kept[end] = '\0';
    SortId split;
    if (UpdateStatus failed = splitId(context, kept + start, end - start, &split)) return failed;
    addToList(list, split);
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
