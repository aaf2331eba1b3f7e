// The dependency sorter: reads a set of updates, keeps one update per base
// and none that another member obsoletes, and reports the rest so that each
// comes after the members it requires.
#include "updates/update_sort.h"

#include <sys/stat.h>

#include <cstdio>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "runtime/fatal.h"
#include "runtime/terminal_text.h"
#include "updates/update_record.h"

namespace {

using Records = std::vector<std::unique_ptr<UpdateRecord>>;

// Records reported to a callback stay valid until the process ends.
Records& keptRecords() {
  static Records kept;
  return kept;
}

std::unique_ptr<UpdateRecord> readUpdate(const std::string& path) {
  // Most updates are directories: opened as one, the path needs no stat.
  if (const int fd = openUpdateDirectory(path); fd >= 0) return readOpenedUpdateDirectory(path, fd);
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return readUpdateDirectory(path, path);
  const std::string archive = path + ".jar";
  if (stat(archive.c_str(), &info) != 0) fatalPerror(kExitSyntax, path.c_str());
  if (!S_ISREG(info.st_mode)) fatal(kExitBadMetadata, tr("%s: not a regular file."), archive.c_str());
  const size_t slash = path.rfind('/');
  return readUpdateArchive(archive, slash == std::string::npos ? path : path.substr(slash + 1));
}

void buildList(const std::vector<std::string>& paths, SortList* main, Records* records) {
  for (const std::string& path : paths) {
    std::unique_ptr<UpdateRecord> record = readUpdate(path);
    if (!record) continue;
    addRecordToList(path.c_str(), main, record.get());
    records->push_back(std::move(record));
  }
}

// Of each base the highest revision remains; of several nodes at that
// revision, the one that comes last in the list.
void removeDuplicates(SortList* main) {
  std::unordered_map<std::string, SortList::iterator> best;
  for (auto node = main->begin(); node != main->end(); ++node) {
    auto [kept, added] = best.try_emplace(node->id.base, node);
    if (!added && node->id.revision >= kept->second->id.revision) kept->second = node;
  }
  for (auto node = main->begin(); node != main->end();) {
    auto next = std::next(node);
    if (best.at(node->id.base) != node) main->erase(node);
    node = next;
  }
}

// An update removed before its own turn obsoletes nothing, so chains of
// obsoletion depend on list order. Revisions are not compared, except on an
// update's own base: obsoleting an earlier revision of it only restates that
// a higher revision supersedes a lower one (vendor metadata often says so),
// while naming its own or a later revision is malformed.
void removeObsoletes(SortList* main) {
  std::unordered_map<std::string, SortList::iterator> byBase;
  for (auto node = main->begin(); node != main->end(); ++node) byBase.emplace(node->id.base, node);
  for (auto node = main->begin(); node != main->end(); ++node) {
    for (const SortEntry& obsoleted : node->record->obsoletes) {
      auto found = byBase.find(obsoleted.id.base);
      if (found == byBase.end()) continue;
      if (found->second == node) {
        if (obsoleted.id.revision < node->id.revision) continue;
        fatal(kExitBadMetadata, "%s obsoletes itself!", escapedForTerminal(node->id.text).c_str());
      }
      main->erase(found->second);
      byBase.erase(found);
    }
  }
}

// A requirement is satisfied by the first member, in list order, that has
// the required base at a revision at least the required one, or obsoletes
// that base at such a revision.
class Provider {
 public:
  explicit Provider(const SortList& main) {
    for (const SortEntry& node : main) {
      offers_[node.id.base].push_back({node.id.revision, node.record});
      for (const SortEntry& obsoleted : node.record->obsoletes)
        offers_[obsoleted.id.base].push_back({obsoleted.id.revision, node.record});
    }
  }

  UpdateRecord* findProvider(const std::string& base, int revision) const {
    auto found = offers_.find(base);
    if (found == offers_.end()) return nullptr;
    for (const auto& [offered, update] : found->second)
      if (offered >= revision) return update;
    return nullptr;
  }

 private:
  std::unordered_map<std::string, std::vector<std::pair<int, UpdateRecord*>>> offers_;
};

void resolveRequirements(SortList* main) {
  const Provider provider(*main);
  for (SortEntry& node : *main)
    for (SortEntry& required : node.record->requirements)
      required.record = provider.findProvider(required.id.base, required.id.revision);
}

// Depth-first post-order over the requirements. The flag is set on entry, so
// a requirement cycle is cut where it closes. An explicit stack keeps deep
// requirement chains off the call stack.
void walk(SortList* list, const std::function<void(UpdateRecord*)>& onUpdate) {
  struct Frame {
    UpdateRecord* update;
    SortList::iterator next;
  };
  std::vector<Frame> stack;
  auto enter = [&](UpdateRecord* update) {
    if (update == nullptr || update->visited) return;
    update->visited = true;
    stack.push_back({update, update->requirements.begin()});
  };
  for (SortEntry& node : *list) {
    enter(node.record);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.update->requirements.end()) {
        UpdateRecord* done = top.update;
        stack.pop_back();
        onUpdate(done);
      } else {
        enter((top.next++)->record);
      }
    }
  }
}

// Removed records are released; the reported ones are kept.
void keepSurvivors(const SortList& main, Records* records) {
  std::unordered_set<const UpdateRecord*> survivors;
  for (const SortEntry& node : main) survivors.insert(node.record);
  for (auto& record : *records)
    if (survivors.count(record.get()) != 0) keptRecords().push_back(std::move(record));
  records->clear();
}

}  // namespace

void sortUpdates(const std::vector<std::string>& paths, const std::function<void(UpdateRecord*)>& onUpdate) {
  SortList main;
  Records records;
  buildList(paths, &main, &records);
  removeDuplicates(&main);
  removeObsoletes(&main);
  resolveRequirements(&main);
  walk(&main, onUpdate);
  keepSurvivors(main, &records);
}

const char* sortedUpdateId(const UpdateRecord* update) { return update->id->text.c_str(); }

const char* sortedUpdatePath(const UpdateRecord* update) { return update->path.c_str(); }

bool hasUpdateProperty(const UpdateRecord* update, const char* word) {
  if (!update->properties) return false;
  const std::string& text = *update->properties;
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string::npos) {
    const size_t end = text.find(' ', start);
    if (text.compare(start, end - start, word) == 0) return true;
    start = end;
  }
  return false;
}
