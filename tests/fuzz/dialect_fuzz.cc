// The pattern dialect. A pattern built from the input by the dialect's
// grammar must match a line exactly when a plain matcher of the dialect says
// so, and its result 0 must be text that the group matches whole. Patterns
// are the program's constants, so they stay small. Inputs whose first byte is
// odd are taken as raw pattern text instead, which must translate or be
// refused without harm.
#include <algorithm>
#include <bitset>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "platform/regcmp.h"

namespace {

// Positions are the gaps between bytes, 0 to the line's length, so the bitset needs one bit more
// than the longest line. The matcher sets bit p + 1 with no check of its own; any line given to it
// must keep to this limit.
constexpr size_t kLongestLine = 48;
// A soft limit, tested before an item starts: the last item may run past it. A group opened just
// below it can stay empty, and then matches the empty text.
constexpr size_t kLongestPattern = 48;
using Positions = std::bitset<kLongestLine + 1>;

// Declared early because an atom can hold a group, which is a sequence of items, each holding an
// atom.
struct Item;
using Sequence = std::vector<Item>;

struct Atom {
  enum class Kind { Char, Any, Set, Group } kind = Kind::Char;
  char c = 0;
  std::bitset<256> members;
  std::shared_ptr<Sequence> group;
};

struct Item {
  Atom atom;
  int least = 1;
  int most = 1;  // -1: no limit
};

struct Pattern {
  bool anchoredStart = false;
  bool anchoredEnd = false;
  Sequence items;
  // Shares the sequence with the group's atom, so it stays valid while items are moved into their
  // vectors.
  std::shared_ptr<Sequence> result;  // the ( ... )$0 group, if any
  std::string text;
};

// Takes bytes from the input; zero once it is used up.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Zeros choose the first case everywhere, so building always finishes: with no bytes left, the
  // pattern is "a*".
  uint8_t next() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data_ + pos_), size_ - pos_}; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// ---- The plain matcher: the set of positions where a match can end -------

Positions endsOf(const Sequence& items, Positions starts, std::string_view line);

// Advances every position in from by one repetition of the atom. The end of the line has no next
// byte, so it leads nowhere except through a group that can match empty text.
Positions stepAtom(const Atom& atom, const Positions& from, std::string_view line) {
  if (atom.kind == Atom::Kind::Group) return endsOf(*atom.group, from, line);
  Positions to;
  for (size_t p = 0; p < line.size(); ++p) {
    if (!from[p]) continue;
    // The line can hold 0xff, which would be a negative index where char is signed.
    const auto byte = static_cast<unsigned char>(line[p]);
    const bool matches = atom.kind == Atom::Kind::Any || (atom.kind == Atom::Kind::Char && line[p] == atom.c) ||
                         (atom.kind == Atom::Kind::Set && atom.members[byte]);
    if (matches) to[p + 1] = true;
  }
  return to;
}

// Before each step, reach holds the positions after exactly count repetitions; result collects
// them from least to most. For a{1,2} on "aaa" from position 0, reach goes {0}, {1}, {2} and the
// result is {1, 2}.
Positions stepItem(const Item& item, Positions reach, std::string_view line) {
  Positions result;
  for (int count = 0;; ++count) {
    if (count >= item.least) {
      const Positions before = result;
      result |= reach;
      // If reach adds nothing, further steps only revisit positions already collected. Without
      // this, an unlimited group that matches empty text would loop forever, as its reach never
      // becomes empty.
      if (result == before && count > item.least) break;  // nothing new: a fixed point
    }
    // A most of -1 never equals count, so only the other exits end an unlimited item. With {0} the
    // loop stops here before the atom is tried, and the starts pass through unchanged.
    if (count == item.most || reach.none()) break;
    reach = stepAtom(item.atom, reach, line);
  }
  return result;
}

Positions endsOf(const Sequence& items, Positions starts, std::string_view line) {
  for (const Item& item : items) starts = stepItem(item, starts, line);
  return starts;
}

bool plainMatch(const Pattern& pattern, std::string_view line) {
  Positions starts;
  // The position after the last byte is a start too: "a*" matches even an empty line.
  for (size_t p = 0; p <= line.size(); ++p) starts[p] = !pattern.anchoredStart || p == 0;
  const Positions ends = endsOf(pattern.items, starts, line);
  return pattern.anchoredEnd ? ends[line.size()] : ends.any();
}

bool wholeMatch(const Sequence& items, std::string_view text) {
  Positions start;
  start[0] = true;
  return endsOf(items, start, text)[text.size()];
}

// ---- Building a pattern from the input ------------------------------------

constexpr std::string_view kSpecials = ".[]\\()*+{}^$";
constexpr std::string_view kSetMembers = "abc-]^:[.\\";

// Leaves '?' and '|' unescaped because they are ordinary characters here; those from kSpecials get
// a backslash.
void literal(Bytes& in, Atom& atom, std::string& text) {
  const uint8_t choice = in.next() % 8;
  atom.kind = Atom::Kind::Char;
  if (choice < 3) {
    atom.c = static_cast<char>('a' + choice);
    text += atom.c;
  } else if (choice < 5) {
    atom.c = choice == 3 ? '?' : '|';
    text += atom.c;
  } else {
    atom.c = kSpecials[in.next() % kSpecials.size()];
    text += '\\';
    text += atom.c;
  }
}

void set(Bytes& in, Atom& atom, std::string& text) {
  atom.kind = Atom::Kind::Set;
  const bool negated = in.next() % 2;
  text += negated ? "[^" : "[";
  std::bitset<256> members;
  const int count = 1 + in.next() % 3;
  for (int i = 0; i < count; ++i) {
    char c = kSetMembers[in.next() % kSetMembers.size()];
    // A ']' after the first place would close the set, and a leading '^' would negate it, so both
    // are swapped for a letter. The next line does the same for a '-' between members, which would
    // form a range.
    if ((c == ']' && i != 0) || (c == '^' && i == 0)) c = 'b';
    if (c == '-' && i != 0 && i != count - 1) c = 'c';
    if (c == 'a' && i + 1 < count && in.next() % 2) {  // a range a-b or a-c
      const char last = static_cast<char>('b' + in.next() % 2);
      for (char r = 'a'; r <= last; ++r) members[static_cast<unsigned char>(r)] = true;
      text += "a-";
      text += last;
      continue;
    }
    members[static_cast<unsigned char>(c)] = true;
    text += c;
  }
  text += ']';
  atom.members = negated ? ~members : members;
  // Negation would admit the zero byte, which cannot occur in a line passed as a C string.
  atom.members[0] = false;
}

Sequence sequence(Bytes& in, Pattern& pattern, int depth);

void quantifier(Bytes& in, Item& item, std::string& text) {
  // All three bytes are taken whatever the choice. Bytes 4, 1, 1 give m = 1 and extra = 2, hence
  // "{1,3}"; choices 5 to 7 write nothing and keep exactly one repetition.
  const uint8_t choice = in.next() % 8;
  const int m = in.next() % 3;
  const int extra = 1 + in.next() % 2;
  switch (choice) {
    case 0: item.least = 0, item.most = -1, text += '*'; break;
    case 1: item.least = 1, item.most = -1, text += '+'; break;
    case 2: item.least = item.most = m, text += "{" + std::to_string(m) + "}"; break;
    case 3: item.least = m, item.most = -1, text += "{" + std::to_string(m) + ",}"; break;
    case 4:
      item.least = m, item.most = m + extra;
      text += "{" + std::to_string(m) + "," + std::to_string(m + extra) + "}";
      break;
    default: break;
  }
}

Item item(Bytes& in, Pattern& pattern, int depth) {
  Item result;
  std::string& text = pattern.text;
  const uint8_t choice = in.next() % 8;
  if (choice < 3) {
    literal(in, result.atom, text);
  } else if (choice == 3) {
    result.atom.kind = Atom::Kind::Any;
    text += '.';
  } else if (choice < 6 || depth >= 2) {
    set(in, result.atom, text);
  } else {
    result.atom.kind = Atom::Kind::Group;
    text += '(';
    result.atom.group = std::make_shared<Sequence>(sequence(in, pattern, depth + 1));
    text += ')';
    // At most one group is marked. The inner sequence is already built here, so a nested group
    // gets the chance first. Any quantifier follows the "$0".
    if (!pattern.result && in.next() % 2) {
      pattern.result = result.atom.group;
      text += "$0";
    }
  }
  quantifier(in, result, text);
  return result;
}

Sequence sequence(Bytes& in, Pattern& pattern, int depth) {
  Sequence items;
  const int count = 1 + in.next() % 4;
  for (int i = 0; i < count && pattern.text.size() < kLongestPattern; ++i) items.push_back(item(in, pattern, depth));
  return items;
}

Pattern build(Bytes& in) {
  Pattern pattern;
  const uint8_t anchors = in.next();
  pattern.anchoredStart = anchors & 1;
  pattern.anchoredEnd = anchors & 2;
  if (pattern.anchoredStart) pattern.text += '^';
  pattern.items = sequence(in, pattern, 0);
  if (pattern.anchoredEnd) pattern.text += '$';
  return pattern;
}

constexpr std::string_view kLineBytes = "abc-]^$:[.()*+{}?|\\ \t\xff";

std::string lineFrom(std::string_view rest) {
  std::string line;
  for (char c : rest.substr(0, kLongestLine)) line += kLineBytes[static_cast<unsigned char>(c) % kLineBytes.size()];
  return line;
}

// ---- The program's translation -------------------------------------------

struct Compiled {
  sysv::CompiledPattern* pattern;
  // Null when the pattern is refused. The object owns the compiled pattern and must not be copied,
  // or the destructor would free it twice.
  explicit Compiled(const std::string& text) : pattern(const_cast<sysv::CompiledPattern*>(sysv::regcmp(text.c_str()))) {}
  ~Compiled() {
    if (pattern == nullptr) return;
    regfree(&pattern->regex);
    delete pattern;
  }
};

void checkBuilt(Bytes& in) {
  const Pattern pattern = build(in);
  // The line is whatever build left unread, so the pattern has to be built first.
  const std::string line = lineFrom(in.rest());
  const Compiled compiled(pattern.text);
  if (compiled.pattern == nullptr) {
    fprintf(stderr, "pattern \"%s\"\n", pattern.text.c_str());
    fuzz::violated("a pattern of the dialect compiles");
  }
  char result0[sysv::kCaptureSize];
  result0[0] = '\0';
  const bool matched = sysv::regex(*compiled.pattern, line.c_str(), result0);
  if (matched != plainMatch(pattern, line)) {
    fprintf(stderr, "pattern \"%s\" line \"%s\": translated %d, plain %d\n", pattern.text.c_str(), line.c_str(),
            matched, !matched);
    fuzz::violated("the translation matches where the dialect does");
  }
  // An empty result 0 is skipped: it looks the same whether the group took no part or matched
  // empty text.
  if (matched && pattern.result && result0[0] != '\0') {
    // Must come before the whole match: text found in the line is no longer than the line, so it
    // fits the position set.
    fuzz::require(line.find(result0) != std::string::npos, "result 0 is text of the line");
    fuzz::require(wholeMatch(*pattern.result, result0), "result 0 is text its group matches whole");
  }
}

// Nested counted repetitions multiply in the system's compiler: a few
// intervals are enough to test the translation.
constexpr size_t kLongestRawPattern = 24;
constexpr long kMostIntervals = 2;

void checkRaw(std::string_view text) {
  // Cut at the first zero byte so that translate, given a string, and regcmp, given a C string,
  // see the same text.
  const std::string pattern(text.substr(0, std::min(text.find('\0'), kLongestRawPattern)));
  // Counts every '{', even an escaped one or one inside a set.
  if (std::count(pattern.begin(), pattern.end(), '{') > kMostIntervals) return;
  if (!sysv::translate(pattern)) return;
  const Compiled compiled(pattern);
  if (compiled.pattern == nullptr) return;
  char result0[sysv::kCaptureSize];
  // Neither the match nor result 0 is checked; the call only has to run to its end on a line full
  // of special characters.
  sysv::regex(*compiled.pattern, "abc-]^$:[.()*+{}?|\\", result0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] & 1) {
    checkRaw(fuzz::text(data + 1, size - 1));
    return 0;
  }
  // The first byte only selects the mode; the anchors come from the second.
  Bytes in(data + 1, size - 1);
  checkBuilt(in);
  return 0;
}
