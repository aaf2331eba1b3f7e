// The filters' fast paths against the plain way: every row decided by the
// regular expression alone, and lines read with fgets into a buffer of 1000
// bytes. Random lines, long ones cut into 999-byte pieces, empty lines and the
// lines that open and close hidden stretches go through every table; each row
// alone must decide every line the same, with the same capture.
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/add.h"
#include "commands/remove_internal.h"
#include "commands/service.h"
#include "platform/regcmp.h"
#include "runtime/filter_row.h"
#include "runtime/piece_reader.h"
#include "runtime/readlogfile.h"
#include "support/plain_filter.h"

namespace {

using testsupport::fastPass;
using testsupport::plainPass;

struct NamedTable {
  const char* name;
  const FilterRule* rows;
};

const NamedTable kTables[] = {
    {"add output", addOutFilter},       {"add errors", addErrFilter},
    {"installer log", logFilter},       {"analyze output", analyzeFilter},
    {"analyze errors", analyzeErrFilter}, {"download and update", downloadFilter},
    {"remove output", removal::removeOutFilter}, {"remove errors", removal::removeErrFilter},
};

// Patterns beyond the tables' for the forms the fast paths tell apart.
const char* const kMorePatterns[] = {
    "^",          "$",         "^$",       "abc",        "abc$",        "^abc$",     "^a\\.b",     "^a\\$b",
    "a$b",        "a^b",       "^a?b|c",   "^a*b",       "^ab*",        "^ab+c",     "^a{2}b",     "x{2,}",
    "^[]a]",      "^[^]a]",    "^[a-c]",   "^[^ ]x",     "^(ab)$0c",    "(b+)$0$",   "^\\(x\\)",   "^\\n",
    "^[-0-9]*-",  "^.",        "\\.\\.",   "^See (x)",   "Patch ",      "^Patch [-0-9]* failed",
    "^Q.*end",    "^Q(x)$0 y+z", "a\\+b",  "^[^ ]* is",  "x(y)+z",      "ab+bc",     "^a{1,2}b c", "(a[)]b)$0 c",
    "^See ([^ ]*/log)$0 for details$",     "^x[ab]+yz",  "b.c d",
    // A set's run and the text after it.
    "^[ab]*a",    "^[ab]+bc",  "^x[0-9]*y$", "^x[^-]+-z", "^Q[]x]*y", "^a[b-d]*\\.e", "^[-0-9]*-01 x", "^ab[^ ]* is$",
    "^a[b]*c*",   "^a[b]*c(d)", "x[ab]*y",  "^x[ab]*^y",  "^x[ab]{2}y",
};

// Plain texts at the start, as long as a word of eight bytes and longer,
// which no pattern above matches; the longest first, so that a line that
// begins with the shortest meets them all.
const char* const kLeadingTexts[] = {"^klmnopqrstuvwxyzKLMNOPQ", "^klmnopqrstuvwxyz", "^klmnopqrst", "^klmnopqr"};

// Words the tables look for, and some they do not.
const char* const kFragments[] = {
    "",  " ",  "  ",  ".",  "...",  "-",  "0",  "12",  "123456-01",  "x",  "ab",  "abc",  "a.b",  "a$b",  "]a",
    "\t",  "\r",  "|",  "?",  "(1M)",  "(x)",  "Patch ",  "Patch packages installed",  " failed",  " has already",
    " has not",  "See ",  "/no/such/dir/log",  " for details",  "See updinstall(1M)",  "Checking installed",
    "Verifying sufficient",  "Updinstall is terminating",  "Installing patch packages",  "Executing postpatch",
    "Executing prepatch",  "This appears to be",  "Package not patched",  "Original package not installed",
    "Dryrun complete",  "No changes were made",  "Installation of <123456-01> was successful",  "Assessing",
    "Retrieved",  "Required",  "Downloading",  "Backing out patch",  "Updremove is terminating",
    "StateMachine.start(): State machine failed.",  "\xff\x80",  "\n",  "Q",  "end",  "yz",  " is",  "y",  "z",
    "b",  "bc",  "a)b",  " c",  "d",  "klmnopq",  "klmnopqr",  "klmnopqrst",  "klmnopqrsX",  "stuvwxyz",
    "stuvwxyX",  "KLMNOPQ",  "KLMNOPX",
};

// Lines that meet two rows with the same run of a set after the same text,
// the second of which matches: they end the texts, which the tables have
// looked at long enough by then to take their quicker ways.
const char kSharedRunLines[] =
    "Patch 123456-01 has already been installed.\nPatch 123456-01 failed\nPatch  has already\n"
    "Patch -- failed\nabbc\nbbc\nabab\nbc\n";

class RandomText {
 public:
  explicit RandomText(unsigned seed) : random_(seed) {}

  std::string line() {
    const size_t kind = pick(20);
    if (kind == 0) return std::string(pickFrom({998, 999, 1000, 1997, 1998, 2500}), "ab "[pick(3)]);
    if (kind == 1) return fragment() + std::string(1, '\0') + fragment();
    std::string text;
    for (size_t n = pick(4); n > 0; --n) text += fragment();
    return text;
  }

  std::string text(size_t lines) {
    std::string out;
    for (size_t n = 0; n < lines; ++n) out += line() + "\n";
    if (pick(2) == 0) out += line();  // a last line without a newline
    return out;
  }

 private:
  std::string fragment() { return kFragments[pick(std::size(kFragments))]; }
  size_t pickFrom(std::initializer_list<size_t> choices) { return choices.begin()[pick(choices.size())]; }
  size_t pick(size_t count) { return std::uniform_int_distribution<size_t>(0, count - 1)(random_); }
  std::mt19937 random_;
};

// Short lines over the pattern's own characters, which come near to
// matching it in many ways.
std::vector<std::string> nearLines(const std::string& pattern, unsigned seed) {
  std::string alphabet = pattern + " x";
  std::mt19937 random(seed);
  std::vector<std::string> lines;
  for (int n = 0; n < 3000; ++n) {
    std::string line;
    for (size_t length = random() % 14; length > 0; --length) line += alphabet[random() % alphabet.size()];
    lines.push_back(line);
  }
  return lines;
}

TEST(FilterEquivalence, EachRowDecidesAsItsExpression) {
  std::vector<const char*> patterns(std::begin(kMorePatterns), std::end(kMorePatterns));
  patterns.insert(patterns.end(), std::begin(kLeadingTexts), std::end(kLeadingTexts));
  for (const NamedTable& table : kTables)
    for (const FilterRule* row = table.rows; row->pattern != nullptr; ++row) patterns.push_back(row->pattern);
  RandomText random(11);
  std::vector<std::string> lines;
  for (int n = 0; n < 4000; ++n) lines.push_back(random.line().substr(0, 999));
  for (const char* pattern : patterns) {
    const std::unique_ptr<RowMatcher> fast = RowMatcher::forPattern(pattern);
    const sysv::CompiledPattern* plain = sysv::regcmp(pattern);
    ASSERT_EQ(fast != nullptr, plain != nullptr) << pattern;
    if (plain == nullptr) continue;
    std::vector<std::string> tried = nearLines(pattern, 7);
    tried.insert(tried.end(), lines.begin(), lines.end());
    for (const std::string& line : tried) {
      char fastCapture[sysv::kCaptureSize] = "unset";
      char plainCapture[sysv::kCaptureSize] = "unset";
      const size_t length = strlen(line.c_str());
      const bool matched = sysv::regex(*plain, line.c_str(), plainCapture);
      ASSERT_EQ(fast->matches(line.c_str(), length, fastCapture), matched) << pattern << " on \"" << line << "\"";
      if (matched) {
        ASSERT_TRUE(fast->mayStartWith(static_cast<unsigned char>(line[0]))) << pattern << " on \"" << line << "\"";
      }
      ASSERT_STREQ(fastCapture, plainCapture) << pattern << " on \"" << line << "\"";
    }
  }
}

// A file descriptor reading the text from its start.
int readerOf(const std::string& text) {
  const int fd = memfd_create("filter-input", 0);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  return fd;
}

struct Shown {
  std::string out;
  std::string err;
};

template <typename Pass>
Shown shownBy(Pass pass, const FilterRule* table, const std::string& text) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  pass(readerOf(text), table);
  fflush(nullptr);
  Shown shown;
  shown.out = testing::internal::GetCapturedStdout();
  shown.err = testing::internal::GetCapturedStderr();
  return shown;
}

TEST(FilterEquivalence, EveryTableShowsWhatThePlainPassShows) {
  for (const NamedTable& table : kTables) {
    for (unsigned seed = 0; seed < 40; ++seed) {
      const std::string text = RandomText(seed).text(150) + "\n" + kSharedRunLines;
      const Shown expected = shownBy(plainPass, table.rows, text);
      const Shown got = shownBy(fastPass, table.rows, text);
      ASSERT_EQ(got.out, expected.out) << table.name << ", seed " << seed;
      ASSERT_EQ(got.err, expected.err) << table.name << ", seed " << seed;
    }
  }
}

// The table made for a turn: as in the add table, a row of a byte set that
// closes the stretch first, then the plain texts at the start and, when
// wide, every other form above (after the three that match nearly every
// line), each row opening or closing the stretch, dropping, printing or
// writing to standard error in turn.
std::vector<FilterRule> tableOfForms(size_t shift, bool wide) {
  const FilterAction kActions[] = {dropLine, printLine, printLineToStderr, startHiddenStretch, endHiddenStretch};
  std::vector<FilterRule> rows = {{"^[^ ]", endHiddenStretch}};
  for (size_t n = 0; n < std::size(kLeadingTexts); ++n)
    rows.push_back({kLeadingTexts[n], kActions[(n + shift) % (std::size(kActions) - 1)]});
  for (size_t n = 3; wide && n < std::size(kMorePatterns); ++n)
    rows.push_back({kMorePatterns[n], kActions[(n + shift) % std::size(kActions)]});
  rows.push_back({nullptr, printLine});
  return rows;
}

TEST(FilterEquivalence, TablesOfEveryFormShowWhatThePlainPassShows) {
  for (size_t shift = 0; shift < 5; ++shift) {
    for (const bool wide : {false, true}) {
      const std::vector<FilterRule> rows = tableOfForms(shift, wide);
      for (unsigned seed = 0; seed < 8; ++seed) {
        const std::string text = RandomText(100 + seed).text(300) + "\n" + kSharedRunLines;
        const Shown expected = shownBy(plainPass, rows.data(), text);
        const Shown got = shownBy(fastPass, rows.data(), text);
        ASSERT_EQ(got.out, expected.out) << "shift " << shift << (wide ? ", wide" : "") << ", seed " << seed;
        ASSERT_EQ(got.err, expected.err) << "shift " << shift << (wide ? ", wide" : "") << ", seed " << seed;
      }
    }
  }
}

// Where the processor looks at 32 bytes at a time, the blocks are also read
// as on one that looks at 16.
TEST(FilterEquivalence, BlocksLookedAtSixteenBytesAtATimeShowTheSame) {
  PieceReader::markNewlinesWide(false);
  for (unsigned seed = 0; seed < 20; ++seed) {
    const std::string text = RandomText(200 + seed).text(400) + "\n" + kSharedRunLines;
    const Shown expected = shownBy(plainPass, addOutFilter, text);
    const Shown got = shownBy(fastPass, addOutFilter, text);
    EXPECT_EQ(got.out, expected.out) << "seed " << seed;
    EXPECT_EQ(got.err, expected.err) << "seed " << seed;
  }
  PieceReader::markNewlinesWide(true);
}

// Pieces cut where the reads of a pipe end: the pieces, and where a NUL byte
// ends their text, do not depend on how the writer's output arrives.
TEST(FilterEquivalence, PiecesDoNotDependOnHowTheOutputArrives) {
  const std::string text = RandomText(5).text(3000);
  const FilterRule rows[] = {{nullptr, printLine}};
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fflush(nullptr);
  const pid_t writer = fork();
  if (writer == 0) {
    close(fds[0]);
    std::mt19937 random(3);
    for (size_t at = 0; at < text.size();) {
      const size_t size = std::min(text.size() - at, static_cast<size_t>(random() % 1500 + 1));
      if (write(fds[1], text.data() + at, size) != static_cast<ssize_t>(size)) _exit(1);
      at += size;
    }
    _exit(0);
  }
  close(fds[1]);
  testing::internal::CaptureStdout();
  filterStream(fds[0], rows);
  fflush(nullptr);
  const std::string seen = testing::internal::GetCapturedStdout();
  waitpid(writer, nullptr, 0);
  EXPECT_EQ(seen, shownBy(plainPass, rows, text).out);
}

}  // namespace
