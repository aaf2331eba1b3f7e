#include "runtime/filter_pass.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/regcmp.h"
#include "runtime/fatal.h"
#include "runtime/filter_row.h"
#include "runtime/piece_reader.h"
#include "runtime/secrets.h"

FilterPass::FilterPass(const FilterRule* table) : table_(table), masking_(anySecretRecorded()) {
  size_t rows = 0;
  while (table[rows].pattern != nullptr) ++rows;
  matchers_.resize(rows);
}

FilterPass::~FilterPass() { flush(); }

namespace {

constexpr size_t kPrintedMax = 64 * 1024;

// The line's first eight bytes as a word, zeros after a shorter line. A
// copy of a length known only at run time would keep the word in memory.
inline uint64_t leadingWordOf(const char* line, size_t length) {
  uint64_t word = 0;
  if (length >= sizeof word) {
    memcpy(&word, line, sizeof word);
    return word;
  }
  for (size_t at = 0; at < length; ++at) word |= uint64_t{static_cast<unsigned char>(line[at])} << (8 * at);
  return word;
}

// The actions that write nothing but through the pass.
bool writesOnlyThroughThePass(FilterAction action) {
  return action == printLine || action == dropLine || action == startHiddenStretch || action == endHiddenStretch;
}

}  // namespace

// The line being evaluated is not measured again; where it stands in place
// and nothing has to be masked, it is not copied either.
void FilterPass::print(const char* line) { printHere(line); }

inline void FilterPass::printHere(const char* line) {
  if (printsInPlace(line)) return printInPlace();
  printCopied(line);
}

inline void FilterPass::printInPlace() {
  if (line_ != runEnd_) {
    keepRunInPrinted();
    runBegin_ = line_;
  }
  runEnd_ = line_ + length_ + 1;
}

void FilterPass::printCopied(const char* line) {
  keepRunInPrinted();
  appendSecretMasked(&printed_, std::string_view(line, line == line_ ? length_ : strlen(line)));
  printed_ += '\n';
  if (printed_.size() >= kPrintedMax) flush();
}

// A run ends with a line's newline, which is the terminator still while
// that line is being evaluated.
void FilterPass::keepRunInPrinted() {
  if (runBegin_ != runEnd_) {
    printed_.append(runBegin_, runEnd_);
    printed_.back() = '\n';
  }
  runBegin_ = runEnd_ = nullptr;
}

// A run alone is written from where it stands, unless it ends with the line
// being evaluated.
void FilterPass::flush() {
  if (!printed_.empty() || (line_ != nullptr && runEnd_ == line_ + length_ + 1)) keepRunInPrinted();
  const std::string_view out = printed_.empty() ? std::string_view(runBegin_, runEnd_ - runBegin_) : printed_;
  if (out.empty()) return;
  fwrite(out.data(), 1, out.size(), stdout);
  fflush(stdout);
  printed_.clear();
  runBegin_ = runEnd_ = nullptr;
  masking_ = anySecretRecorded();
}

const RowMatcher& FilterPass::matcher(size_t row) {
  std::unique_ptr<RowMatcher>& slot = matchers_[row];
  if (slot == nullptr) {
    slot = RowMatcher::forPattern(table_[row].pattern);
    if (slot == nullptr) {
      flush();
      fatal(kExitInternal, tr("Bad filter \"%s\""), table_[row].pattern);
    }
  }
  return *slot;
}

bool FilterPass::act(FilterAction action, const char* line, const char* capture) {
  if (!writesOnlyThroughThePass(action)) flush();
  return action(*this, line, capture);
}

FilterPass::IndexedRow FilterPass::indexed(const RowMatcher* matcher, FilterAction action, bool certain) {
  Step step = Step::call;
  if (action == dropLine) step = Step::drop;
  if (action == printLine) step = Step::print;
  if (action == startHiddenStretch) step = Step::startHiding;
  if (action == endHiddenStretch) step = Step::stopHiding;
  if (matcher == nullptr) return {0, 0, matcher, action, step, Test::none, nullptr};
  Test test = Test::matcher;
  if (certain) test = Test::none;
  else if (matcher->isPlainTextAtStart()) test = Test::restOfText;
  else if (matcher->isSetRunAfterAWord()) test = Test::setRun;
  return {matcher->leadingWord(), matcher->leadingMask(), matcher, action, step, test, matcher};
}

const RowMatcher* FilterPass::firstWithTheRunOf(size_t row) const {
  for (size_t earlier = 0; earlier < row; ++earlier)
    if (matchers_[row]->hasTheRunOf(*matchers_[earlier])) return matchers_[earlier].get();
  return matchers_[row].get();
}

// A line whose first byte is 0 is empty as every row sees it: each row is
// decided for all of them at once.
void FilterPass::indexRowsByFirstByte() {
  lastRow_ = indexed(nullptr, table_[matchers_.size()].action, true);
  for (unsigned byte = 0; byte < 256; ++byte) {
    rowsFrom_[byte] = static_cast<unsigned>(rowsByFirstByte_.size());
    for (size_t row = 0; row < matchers_.size(); ++row) {
      const RowMatcher& matcher = *matchers_[row];
      const auto first = static_cast<unsigned char>(byte);
      IndexedRow listed = indexed(&matcher, table_[row].action, matcher.certainFor(first));
      if (first == 0 && listed.step != Step::call) {
        if (!matcher.matches("", 0, capture_)) continue;
        listed.test = Test::none;
      }
      if (listed.test == Test::setRun) listed.runOf = firstWithTheRunOf(row);
      if (matcher.mayStartWith(first)) rowsByFirstByte_.push_back(listed);
    }
  }
  rowsFrom_[256] = static_cast<unsigned>(rowsByFirstByte_.size());
  for (unsigned byte = 0; byte < 256; ++byte) plans_[byte] = planFor(byte);
  indexed_ = true;
}

// What the rows do to every line that begins with the byte: the rows that
// match all of them and only open or close the stretch are taken here, up
// to the first that does more or may not match.
FilterPass::Plan FilterPass::planFor(unsigned byte) const {
  Plan plan;
  plan.firstRow = rowsFrom_[byte];
  for (; plan.firstRow < rowsFrom_[byte + 1]; ++plan.firstRow) {
    const IndexedRow& row = rowsByFirstByte_[plan.firstRow];
    if (row.test != Test::none || row.step == Step::call) return plan;
    if (row.step == Step::startHiding || row.step == Step::stopHiding) {
      plan.keepsHiding = false;
      plan.opensHiding = row.step == Step::startHiding;
      continue;
    }
    plan.last = row.step;
    plan.decided = true;
    return plan;
  }
  if (lastRow_.step == Step::call) return plan;
  plan.last = lastRow_.step;
  plan.decided = true;
  return plan;
}

// The actions of the pass itself, as the functions would take them.
inline bool FilterPass::take(const IndexedRow& row, const char* line, const char* capture) {
  switch (row.step) {
    case Step::drop:
      return true;
    case Step::print:
      if (!hiding_) printHere(line);
      return true;
    case Step::startHiding:
      hiding_ = true;
      return false;
    case Step::stopHiding:
      hiding_ = false;
      return false;
    case Step::call:
      break;
  }
  return act(row.action, line, capture);
}

inline void FilterPass::follow(const Plan& plan, const char* line) {
  if (plan.last == Step::print && !hiding_) printHere(line);
}

inline bool FilterPass::matches(const IndexedRow& row, const char* line, size_t length) {
  if (row.test == Test::none) return true;
  if (row.test == Test::restOfText) return row.matcher->restOfTextMatches(line, length);
  if (row.test == Test::setRun) {
    if (runSeen_.of != row.runOf) runSeen_ = {row.runOf, row.matcher->setRunEnd(line, length)};
    return row.matcher->setRunTailMatches(line, length, runSeen_.end);
  }
  return row.matcher->matches(line, length, capture_);
}

// Once every row is compiled, a line meets only the rows that may match its
// first byte.
inline void FilterPass::decideByFirstByte(const char* line, size_t length) {
  const auto first = static_cast<unsigned char>(line[0]);
  const Plan& plan = plans_[first];
  hiding_ = (hiding_ & plan.keepsHiding) | plan.opensHiding;
  if (plan.decided) return follow(plan, line);
  decideByRows(line, length, plan.firstRow, rowsFrom_[first + 1]);
}

// Kept out of the loop over a block's lines, which most lines leave with
// their first byte.
__attribute__((noinline)) void FilterPass::decideByRows(const char* line, size_t length, unsigned from, unsigned to) {
  capture_[0] = '\0';  // rows without a result-0 group leave it unset
  const uint64_t word = leadingWordOf(line, length);
  runSeen_.of = nullptr;
  for (unsigned n = from; n < to; ++n) {
    const IndexedRow& row = rowsByFirstByte_[n];
    if ((word & row.leadingMask) != row.leadingWord) continue;
    if (matches(row, line, length) && take(row, line, capture_)) return;
  }
  take(lastRow_, line, nullptr);
}

inline void FilterPass::evaluateHere(const char* line, size_t length, bool inPlace) {
  line_ = line;
  length_ = length;
  lineInPlace_ = inPlace;
  if (indexed_)
    decideByFirstByte(line, length);
  else
    decideInOrder(line, length);
  line_ = nullptr;
}

void FilterPass::decideInOrder(const char* line, size_t length) {
  char capture[sysv::kCaptureSize];
  capture[0] = '\0';  // rows without a result-0 group leave it unset
  size_t row = 0;
  for (; table_[row].pattern != nullptr; ++row) {
    if (!matcher(row).matches(line, length, capture)) continue;
    if (act(table_[row].action, line, capture)) return;
  }
  // Every row has been reached, so every row is compiled.
  indexRowsByFirstByte();
  act(table_[row].action, line, nullptr);
}

// The lines printed in place are written before the reader goes.
void filterStream(int fd, FilterPass& pass) {
  {
    PieceReader pieces(fd, [&pass] { pass.flush(); });
    for (;;) {
      pieces.takeWholeLines([&pass](const char* line, size_t length) { pass.evaluateHere(line, length, true); });
      const char* piece = pieces.next();
      if (piece == nullptr) break;
      pass.evaluateHere(piece, pieces.length(), pieces.inPlace());
    }
    pass.flush();
  }
  close(fd);
}

void filterStream(int fd, const FilterRule* table) {
  FilterPass pass(table);
  filterStream(fd, pass);
}

bool dropLine(FilterPass&, const char*, const char*) { return true; }

bool printLine(FilterPass& pass, const char* line, const char*) {
  if (!pass.hiding()) pass.print(line);
  return true;
}

bool printLineToStderr(FilterPass& pass, const char* line, const char*) {
  // Standard error is unbuffered and shared with the other stream's filter:
  // the line and its newline go in one write.
  if (pass.hiding()) return true;
  std::string shown;
  appendSecretMasked(&shown, line);
  shown += '\n';
  fputs(shown.c_str(), stderr);
  return true;
}

bool startHiddenStretch(FilterPass& pass, const char*, const char*) {
  pass.startHiding();
  return false;
}

bool endHiddenStretch(FilterPass& pass, const char*, const char*) {
  pass.stopHiding();
  return false;
}
