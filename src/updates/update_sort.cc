// The dependency sorter: reads a set of updates, keeps one update per base
// and none that another member obsoletes, and reports the rest so that each
// comes after the members it requires.
#include "updates/update_sort.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <algorithm>
#include <string_view>
#include <utility>

#include "runtime/terminal_text.h"
#include "updates/base_table.h"
#include "updates/update_record.h"

namespace {

// The records read, in the order their paths were given; one removed from
// the set is null. Records are kept until the process ends.
using Members = std::vector<UpdateRecord*>;
constexpr uint32_t kNone = BaseTable::kNone;

// The paths of the sort that reports its updates now: a record's path is
// formed from them, so that no record holds them. Sorts follow one another.
const UpdatePaths* reportingPaths = nullptr;

class ReportingFrom {
 public:
  explicit ReportingFrom(const UpdatePaths& paths) : previous_(std::exchange(reportingPaths, &paths)) {}
  ~ReportingFrom() { reportingPaths = previous_; }
  ReportingFrom(const ReportingFrom&) = delete;
  ReportingFrom& operator=(const ReportingFrom&) = delete;

 private:
  const UpdatePaths* previous_;
};

ReadUpdate readUpdate(const UpdatePaths& paths, const std::string& path, const ArchiveExtractor& extract) {
  // Most updates are directories: opened as one, the path needs no stat.
  if (const int fd = paths.openDirectory(path); fd >= 0) return readOpenedUpdateDirectory(path, fd);
  struct stat info;
  if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return readUpdateDirectory(path);
  const std::string archive = path + ".jar";
  if (stat(archive.c_str(), &info) != 0) return systemError(kExitSyntax, path);
  if (!S_ISREG(info.st_mode)) return updateError(kExitBadMetadata, tr("%s: not a regular file."), archive.c_str());
  const size_t slash = path.rfind('/');
  return readUpdateArchive(archive, slash == std::string::npos ? path : path.substr(slash + 1), extract);
}

UpdateStatus readMembers(const UpdatePaths& paths, const ArchiveExtractor& extract, Members* main) {
  main->reserve(paths.size());
  std::string path;
  for (size_t at = 0; at < paths.size(); ++at) {
    paths.form(at, &path);
    ReadUpdate read = readUpdate(paths, path, extract);
    if (!read.ok()) return std::move(read.error());
    UpdateRecord* record = read.value();
    if (record == nullptr) continue;
    record->pathAt = static_cast<uint32_t>(at);
    main->push_back(record);
  }
  return std::nullopt;
}

const SortId& idOf(const UpdateRecord* member) { return member->id; }

// A base of six digits is numbered by its value, without reading its text.
uint32_t addBase(BaseTable* bases, const SortId& id) {
  return id.hasSixDigits() ? bases->addSixDigits(id.sixDigitValue()) : bases->add(id.base());
}

uint32_t findBase(const BaseTable& bases, const SortId& id) {
  return id.hasSixDigits() ? bases.findSixDigits(id.sixDigitValue()) : bases.find(id.base());
}

// A value for each base number.
using ByBase = std::vector<uint32_t>;

// Numbers the bases of the members and of what they obsolete, the bases a
// member can stand for; the views point into the records.
BaseTable numberBases(const Members& main) {
  BaseTable bases;
  for (const UpdateRecord* member : main) {
    addBase(&bases, idOf(member));
    for (const SortId& obsoleted : member->obsoletes()) addBase(&bases, obsoleted);
  }
  return bases;
}

// Of each base the highest revision remains; of several members at that
// revision, the one that comes last in the list.
void removeDuplicates(const BaseTable& bases, ByBase* best, Members* main) {
  best->assign(best->size(), kNone);
  for (uint32_t at = 0; at < main->size(); ++at) {
    uint32_t& kept = (*best)[findBase(bases, idOf((*main)[at]))];
    if (kept == kNone || idOf((*main)[at]).revision >= idOf((*main)[kept]).revision) kept = at;
  }
  for (uint32_t at = 0; at < main->size(); ++at)
    if ((*best)[findBase(bases, idOf((*main)[at]))] != at) (*main)[at] = nullptr;
}

// An update removed before its own turn obsoletes nothing, so chains of
// obsoletion depend on list order. Revisions are not compared, except on an
// update's own base: obsoleting an earlier revision of it only restates that
// a higher revision supersedes a lower one (vendor metadata often says so),
// while naming its own or a later revision is malformed.
UpdateStatus removeObsoletes(const BaseTable& bases, ByBase* memberOf, Members* main) {
  memberOf->assign(memberOf->size(), kNone);
  for (uint32_t at = 0; at < main->size(); ++at)
    if ((*main)[at] != nullptr) (*memberOf)[findBase(bases, idOf((*main)[at]))] = at;
  for (uint32_t at = 0; at < main->size(); ++at) {
    const UpdateRecord* member = (*main)[at];
    if (member == nullptr || member->obsoleteCount == 0) continue;
    for (const SortId& obsoleted : member->obsoletes()) {
      uint32_t& found = (*memberOf)[findBase(bases, obsoleted)];
      if (found == kNone) continue;
      if (found == at) {
        if (obsoleted.revision < idOf(member).revision) continue;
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
// order through one array, built from the last offer to the first.
class Provider {
 public:
  Provider(const BaseTable& bases, const Members& main, ByBase firsts)
      : bases_(bases), main_(main), firsts_(std::move(firsts)) {
    firsts_.assign(firsts_.size(), kNone);
    size_t count = 0;
    for (const UpdateRecord* member : main)
      if (member != nullptr) count += 1 + member->obsoleteCount;
    offers_.reserve(count);
    for (auto at = static_cast<uint32_t>(main.size()); at-- > 0;) {
      const UpdateRecord* member = main[at];
      if (member == nullptr) continue;
      const std::span<const SortId> obsoletes = member->obsoletes();
      for (auto obsoleted = obsoletes.rbegin(); obsoleted != obsoletes.rend(); ++obsoleted)
        offer(findBase(bases, *obsoleted), obsoleted->revision, at);
      offer(findBase(bases, idOf(member)), idOf(member).revision, at);
    }
  }

  UpdateRecord* findProvider(const SortId& required) const {
    const uint32_t number = findBase(bases_, required);
    if (number == kNone) return nullptr;
    for (uint32_t at = firsts_[number]; at != kNone; at = offers_[at].next)
      if (offers_[at].revision >= required.revision) return main_[offers_[at].member];
    return nullptr;
  }

 private:
  struct Offer {
    int revision;
    uint32_t member;
    uint32_t next;
  };

  // Offered before every offer made so far.
  void offer(uint32_t base, int revision, uint32_t member) {
    uint32_t& first = firsts_[base];
    offers_.push_back({revision, member, first});
    first = static_cast<uint32_t>(offers_.size() - 1);
  }

  const BaseTable& bases_;
  const Members& main_;
  ByBase firsts_;  // the first offer of each base's chain
  std::vector<Offer> offers_;
};

// Depth-first post-order over the requirements, each found when the walk
// reaches it. The flag is set on entry, so a requirement cycle is cut where
// it closes. An explicit stack keeps deep requirement chains off the call
// stack.
void walk(const Members& main, const Provider& provider, const std::function<void(UpdateRecord*)>& onUpdate) {
  struct Frame {
    UpdateRecord* update;
    uint32_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](UpdateRecord* update) {
    if (update == nullptr || update->visited) return;
    update->visited = true;
    stack.push_back({update, 0});
  };
  for (UpdateRecord* member : main) {
    enter(member);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.update->requirementCount) {
        UpdateRecord* done = top.update;
        stack.pop_back();
        onUpdate(done);
      } else {
        enter(provider.findProvider(top.update->requirements()[top.next++]));
      }
    }
  }
}

}  // namespace

int UpdatePaths::openDirectory(const std::string& path) const { return openUpdateDirectory(path); }

UpdateStatus sortUpdates(const UpdatePaths& paths, const ArchiveExtractor& extract,
                         const std::function<void(UpdateRecord*)>& onUpdate) {
  const ReportingFrom reporting(paths);
  Members main;
  if (UpdateStatus failed = readMembers(paths, extract, &main)) return failed;
  const BaseTable bases = numberBases(main);
  // One array by base for each pass in turn: each fills it afresh.
  ByBase byBase(bases.size());
  removeDuplicates(bases, &byBase, &main);
  if (UpdateStatus failed = removeObsoletes(bases, &byBase, &main)) return failed;
  walk(main, Provider(bases, main, std::move(byBase)), onUpdate);
  return std::nullopt;
}

UpdateStatus sortUpdates(const std::vector<std::string>& paths, const ArchiveExtractor& extract,
                         const std::function<void(UpdateRecord*)>& onUpdate) {
  return sortUpdates(PathList(paths), extract, onUpdate);
}

const char* sortedUpdateId(const UpdateRecord* update) { return update->id.text; }

std::string sortedUpdatePath(const UpdateRecord* update) {
  std::string path;
  reportingPaths->form(update->pathAt, &path);
  if (update->archive) path += ".jar";
  return path;
}

bool hasUpdateProperty(const UpdateRecord* update, const char* word) {
  if (!update->hasProperties) return false;
  const std::string_view text = update->properties();
  size_t start = 0;
  while ((start = text.find_first_not_of(' ', start)) != std::string_view::npos) {
    const size_t end = std::min(text.find(' ', start), text.size());
    if (text.substr(start, end - start) == word) return true;
    start = end;
  }
  return false;
}
