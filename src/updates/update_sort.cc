// The dependency sorter: reads a set of updates, keeps one update per base
// and none that another member obsoletes, and reports the rest so that each
// comes after the members it requires.
#include "updates/update_sort.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>

#include "runtime/terminal_text.h"
#include "updates/base_table.h"
#include "updates/update_record.h"

namespace {

using Records = std::vector<std::unique_ptr<UpdateRecord>>;
// The records read, in the order their paths were given; one removed from
// the set is null.
using Members = std::vector<UpdateRecord*>;
constexpr uint32_t kNone = BaseTable::kNone;

// Records reported to a callback stay valid until the process ends: they are
// never released.
Records& keptRecords() {
  static auto* kept = new Records;
  return *kept;
}

ReadUpdate readUpdate(const std::string& path, const ArchiveExtractor& extract) {
  // Most updates are directories: opened as one, the path needs no stat.
  if (const int fd = openUpdateDirectory(path); fd >= 0) return readOpenedUpdateDirectory(path, fd);
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return readUpdateDirectory(path, path);
  const std::string archive = path + ".jar";
  if (stat(archive.c_str(), &info) != 0) return systemError(kExitSyntax, path);
  if (!S_ISREG(info.st_mode)) return updateError(kExitBadMetadata, tr("%s: not a regular file."), archive.c_str());
  const size_t slash = path.rfind('/');
  return readUpdateArchive(archive, slash == std::string::npos ? path : path.substr(slash + 1), extract);
}

UpdateStatus readMembers(const std::vector<std::string>& paths, const ArchiveExtractor& extract, Members* main,
                         Records* records) {
  main->reserve(paths.size());
  records->reserve(paths.size());
  for (const std::string& path : paths) {
    ReadUpdate read = readUpdate(path, extract);
    if (!read.ok()) return std::move(read.error());
    std::unique_ptr<UpdateRecord>& record = read.value();
    if (!record) continue;
    main->push_back(record.get());
    records->push_back(std::move(record));
  }
  return std::nullopt;
}

const UpdateId& idOf(const UpdateRecord* member) { return *member->id; }

// Numbers the bases of the members and of what they obsolete, the bases a
// member can stand for; the views point into the records.
BaseTable numberBases(const Members& main) {
  BaseTable bases(main.size());
  for (const UpdateRecord* member : main) {
    bases.add(idOf(member).base);
    for (const SortEntry& obsoleted : member->obsoletes) bases.add(obsoleted.id.base);
  }
  return bases;
}

// Of each base the highest revision remains; of several members at that
// revision, the one that comes last in the list.
void removeDuplicates(const BaseTable& bases, Members* main) {
  std::vector<uint32_t> best(bases.size(), kNone);
  for (uint32_t at = 0; at < main->size(); ++at) {
    uint32_t& kept = best[bases.find(idOf((*main)[at]).base)];
    if (kept == kNone || idOf((*main)[at]).revision >= idOf((*main)[kept]).revision) kept = at;
  }
  for (uint32_t at = 0; at < main->size(); ++at)
    if (best[bases.find(idOf((*main)[at]).base)] != at) (*main)[at] = nullptr;
}

// An update removed before its own turn obsoletes nothing, so chains of
// obsoletion depend on list order. Revisions are not compared, except on an
// update's own base: obsoleting an earlier revision of it only restates that
// a higher revision supersedes a lower one (vendor metadata often says so),
// while naming its own or a later revision is malformed.
UpdateStatus removeObsoletes(const BaseTable& bases, Members* main) {
  std::vector<uint32_t> memberOf(bases.size(), kNone);
  for (uint32_t at = 0; at < main->size(); ++at)
    if ((*main)[at] != nullptr) memberOf[bases.find(idOf((*main)[at]).base)] = at;
  for (uint32_t at = 0; at < main->size(); ++at) {
    const UpdateRecord* member = (*main)[at];
    if (member == nullptr) continue;
    for (const SortEntry& obsoleted : member->obsoletes) {
      uint32_t& found = memberOf[bases.find(obsoleted.id.base)];
      if (found == kNone) continue;
      if (found == at) {
        if (obsoleted.id.revision < idOf(member).revision) continue;
        return updateError(kExitBadMetadata, "%s obsoletes itself!", escapedForTerminal(idOf(member).text).c_str());
      }
      (*main)[found] = nullptr;
      found = kNone;
    }
  }
  return std::nullopt;
}

// A requirement is satisfied by the first member, in list order, that has
// the required base at a revision at least the required one, or obsoletes
// that base at such a revision. The offers of each base are chained in list
// order through one array.
class Provider {
 public:
  Provider(const BaseTable& bases, const Members& main) : bases_(bases), chains_(bases.size()) {
    for (UpdateRecord* member : main) {
      if (member == nullptr) continue;
      offer(idOf(member).base, idOf(member).revision, member);
      for (const SortEntry& obsoleted : member->obsoletes) offer(obsoleted.id.base, obsoleted.id.revision, member);
    }
  }

  UpdateRecord* findProvider(std::string_view base, int revision) const {
    const uint32_t number = bases_.find(base);
    if (number == kNone) return nullptr;
    for (uint32_t at = chains_[number].first; at != kNone; at = offers_[at].next)
      if (offers_[at].revision >= revision) return offers_[at].update;
    return nullptr;
  }

 private:
  struct Offer {
    int revision;
    UpdateRecord* update;
    uint32_t next = kNone;
  };
  struct Chain {
    uint32_t first = kNone;
    uint32_t last = kNone;
  };

  void offer(std::string_view base, int revision, UpdateRecord* update) {
    const auto at = static_cast<uint32_t>(offers_.size());
    offers_.push_back({revision, update});
    Chain& chain = chains_[bases_.find(base)];
    (chain.first == kNone ? chain.first : offers_[chain.last].next) = at;
    chain.last = at;
  }

  const BaseTable& bases_;
  std::vector<Chain> chains_;  // by base number
  std::vector<Offer> offers_;
};

void resolveRequirements(const BaseTable& bases, const Members& main) {
  const Provider provider(bases, main);
  for (UpdateRecord* member : main)
    if (member != nullptr)
      for (SortEntry& required : member->requirements)
        required.record = provider.findProvider(required.id.base, required.id.revision);
}

// Depth-first post-order over the requirements. The flag is set on entry, so
// a requirement cycle is cut where it closes. An explicit stack keeps deep
// requirement chains off the call stack.
void walk(const Members& main, const std::function<void(UpdateRecord*)>& onUpdate) {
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
  for (UpdateRecord* member : main) {
    enter(member);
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
void keepSurvivors(const Members& main, Records* records) {
  // The members were read into main and records side by side.
  for (size_t at = 0; at < records->size(); ++at)
    if (main[at] != nullptr) keptRecords().push_back(std::move((*records)[at]));
  records->clear();
}

}  // namespace

UpdateStatus sortUpdates(const std::vector<std::string>& paths, const ArchiveExtractor& extract,
                         const std::function<void(UpdateRecord*)>& onUpdate) {
  Members main;
  Records records;
  if (UpdateStatus failed = readMembers(paths, extract, &main, &records)) return failed;
  const BaseTable bases = numberBases(main);
  removeDuplicates(bases, &main);
  if (UpdateStatus failed = removeObsoletes(bases, &main)) return failed;
  resolveRequirements(bases, main);
  walk(main, onUpdate);
  keepSurvivors(main, &records);
  return std::nullopt;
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
