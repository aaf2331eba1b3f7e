// Output filters: a tool's lines, read in pieces of at most 999 bytes, are
// matched against the rows of a constant table in order until an action
// consumes them. Each pass over a stream has its own state.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/regcmp.h"

class FilterPass;

// A filter action: true consumes the line, false lets later rows see it.
using FilterAction = bool (*)(FilterPass& pass, const char* line, const char* capture);

struct FilterRule {
  const char* pattern;  // null marks the last row, whose action is the default
  FilterAction action;
};

class RowMatcher;

// One pass of a table over a stream: whether a hidden stretch is open, the
// rows' patterns, each compiled when the first line reaches it, and the
// printed lines not yet written. Standard output is unbuffered; the pass
// gathers the lines it prints and writes them before it waits for more
// input, before any action other than print, ignore and the stretch actions
// runs, and when it ends, so that they come as soon and in the same order,
// in fewer writes.
class FilterPass {
 public:
  explicit FilterPass(const FilterRule* table);
  ~FilterPass();
  FilterPass(const FilterPass&) = delete;
  FilterPass& operator=(const FilterPass&) = delete;

  bool hiding() const { return hiding_; }
  void startHiding() { hiding_ = true; }
  void stopHiding() { hiding_ = false; }

  // The line and a newline, for standard output.
  void print(const char* line);
  // Writes the gathered lines.
  void flush();

  // The log file the tool's last log line named, until it is taken.
  void rememberLog(const char* path) { log_.emplace(path); }
  std::optional<std::string> takeLog() { return std::exchange(log_, std::nullopt); }

 private:
  friend void filterStream(int fd, FilterPass& pass);
  // Takes the rows in order until an action consumes the line; the default
  // action gets a null capture. A pattern that does not compile ends the
  // process with status 127. A line inPlace is followed by its newline (once
  // the pass has done with it) in memory that stays until the pass is
  // flushed: printed, it is written from there.
  void evaluateHere(const char* line, size_t length, bool inPlace);
  // print, where the pass decides a line.
  void printHere(const char* line);
  void decideByFirstByte(const char* line, size_t length);
  void decideByRows(const char* line, size_t length, unsigned from, unsigned to);
  void decideInOrder(const char* line, size_t length);
  bool printsInPlace(const char* line) const { return line == line_ && lineInPlace_ && !masking_; }
  void printInPlace();
  void printCopied(const char* line);
  void keepRunInPrinted();
  const RowMatcher& matcher(size_t row);
  bool act(FilterAction action, const char* line, const char* capture);
  void indexRowsByFirstByte();

  // What a row's action does, where the pass can do it itself.
  enum class Step : unsigned char { drop, print, startHiding, stopHiding, call };
  // What is left to tell whether a line matches, once its first eight bytes
  // agreed with the row's: nothing (the row matches every line that begins
  // with the byte it is listed for), the rest of a plain text, the run of a
  // set and the text after it, or the matcher.
  enum class Test : unsigned char { none, restOfText, setRun, matcher };
  struct IndexedRow {
    // A line whose first eight bytes differ from these, where the mask
    // has bits, cannot match.
    uint64_t leadingWord;
    uint64_t leadingMask;
    const RowMatcher* matcher;  // null for the last row
    FilterAction action;
    Step step;
    Test test;
    // setRun: the first row of the table with the same run, whose end one
    // look at a line serves for both.
    const RowMatcher* runOf;
  };
  // The end of the run of the set that the line's last set-run row looked at.
  struct RunSeen {
    const RowMatcher* of = nullptr;
    size_t end = 0;
  };
  static IndexedRow indexed(const RowMatcher* matcher, FilterAction action, bool certain);
  // What the rows do to every line that begins with a byte. Decided: when
  // nothing else about the line matters; the stretch afterwards, and what
  // the last row does. Otherwise: the stretch after the rows before
  // firstRow, which only open or close it, and the rows from there on are
  // tried.
  struct Plan {
    bool decided = false;
    // The stretch afterwards is open when it was and keepsHiding, or when
    // opensHiding.
    bool keepsHiding = true;
    bool opensHiding = false;
    Step last = Step::drop;
    unsigned firstRow = 0;
  };
  Plan planFor(unsigned byte) const;
  void follow(const Plan& plan, const char* line);
  bool matches(const IndexedRow& row, const char* line, size_t length);
  const RowMatcher* firstWithTheRunOf(size_t row) const;
  // Whether the line is consumed.
  bool take(const IndexedRow& row, const char* line, const char* capture);

  const FilterRule* table_;
  std::vector<std::unique_ptr<RowMatcher>> matchers_;
  // Once every row is compiled: for each first byte of a line, the rows that
  // may match it, in table order (rowsFrom_[byte] to rowsFrom_[byte + 1]); the last
  // row is lastRow_.
  bool indexed_ = false;
  std::vector<IndexedRow> rowsByFirstByte_;
  std::array<unsigned, 257> rowsFrom_{};
  IndexedRow lastRow_{};
  std::array<Plan, 256> plans_{};
  RunSeen runSeen_;  // for the line being decided by its rows
  bool hiding_ = false;
  const char* line_ = nullptr;  // the line being evaluated, and its length
  size_t length_ = 0;
  bool lineInPlace_ = false;
  char capture_[sysv::kCaptureSize];  // the result group of the row that matched
  bool masking_;  // whether a secret is recorded, looked at again on each flush
  std::string printed_;
  // Printed lines that follow each other in place, newlines included: they
  // come after printed_.
  const char* runBegin_ = nullptr;
  const char* runEnd_ = nullptr;
  std::optional<std::string> log_;
};

// Reads fd through the table in a pass of its own, in the pieces of at most
// 999 bytes that a line buffer of 1000 bytes yields; closes fd.
void filterStream(int fd, const FilterRule* table);
// The same through a pass the caller keeps, which has written its lines
// when this returns.
void filterStream(int fd, FilterPass& pass);

bool dropLine(FilterPass& pass, const char* line, const char* capture);
// Print and error write the line unless a hidden stretch is open, secret
// values masked (runtime/secrets.h).
bool printLine(FilterPass& pass, const char* line, const char* capture);
bool printLineToStderr(FilterPass& pass, const char* line, const char* capture);
bool startHiddenStretch(FilterPass& pass, const char* line, const char* capture);
bool endHiddenStretch(FilterPass& pass, const char* line, const char* capture);
// Shows the log file the pass remembers, if any, through the log table in a
// pass of its own (its lines go to standard error), then remembers the
// capture in the pass.
bool rememberLogFile(FilterPass& pass, const char* line, const char* capture);
// After the installer has finished: shows and forgets the log its pass
// remembers.
void showRememberedLogFile(FilterPass& pass);
