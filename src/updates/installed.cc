#include "updates/installed.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "runtime/terminal_text.h"
#include "updates/report_text.h"

// The parse errors are not looked up in the message catalogue.
namespace {

constexpr std::string_view kSeparators = ", \t\r";

enum class ByteKind : uint8_t { kToken, kSeparator, kLineEnd };

// What each byte is to the tokenizer: the report has hundreds of thousands
// of tokens. The newline ends its line, and so does a NUL, as it ends a C
// string of the line.
constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> table{};
  for (const char c : kSeparators) table[static_cast<unsigned char>(c)] = ByteKind::kSeparator;
  table['\n'] = ByteKind::kLineEnd;
  table[0] = ByteKind::kLineEnd;
  return table;
}();

ByteKind kindOf(char c) { return kByteKinds[static_cast<unsigned char>(c)]; }

// Splits the line at the cursor at runs of separators, up to its end; empty
// tokens never occur. The text must end in a byte that ends a line, so that
// no scan needs a bound.
class Tokenizer {
 public:
  explicit Tokenizer(const char* line) : at_(line) {}

  std::optional<std::string_view> next() {
    skipSeparators();
    if (kindOf(*at_) == ByteKind::kLineEnd) return std::nullopt;
    const char* start = at_;
    while (kindOf(*at_) == ByteKind::kToken) ++at_;
    return std::string_view(start, static_cast<size_t>(at_ - start));
  }
  // The next token when it is an ID of the common form, read in the same
  // pass; otherwise the cursor stays at the token for next(). No byte after
  // the first that is not a digit is read.
  std::optional<PackedId> nextCommonId() {
    skipSeparators();
    uint32_t base = 0;
    for (size_t i = 0; i < PackedId::kBaseDigits; ++i) {
      const uint32_t digit = digitAt(i);
      if (digit > 9) return std::nullopt;
      base = base * 10 + digit;
    }
    if (at_[PackedId::kBaseDigits] != '-') return std::nullopt;
    constexpr size_t kFirst = PackedId::kBaseDigits + 1;
    uint32_t revision = 0;
    size_t end = kFirst;
    for (uint32_t digit = 0; end < PackedId::kLongestCommon && (digit = digitAt(end)) <= 9; ++end)
      revision = revision * 10 + digit;
    if (end == kFirst || kindOf(at_[end]) == ByteKind::kToken) return std::nullopt;
    at_ += end;
    return PackedId::ofParts(base, revision, end - kFirst);
  }
  // Passes the next token when it is the keyword (of 4 to 16 bytes), compared
  // in place a word at a time from both its ends: the text runs on for
  // ReportText::kSlack bytes after the line end, and a line end differs from
  // every byte of a keyword.
  bool skipKeyword(std::string_view keyword) {
    skipSeparators();
    const size_t size = keyword.size();
    const bool same = size < 8 ? sameWords<uint32_t>(at_, keyword) : sameWords<uint64_t>(at_, keyword);
    if (!same || kindOf(at_[size]) == ByteKind::kToken) return false;
    at_ += size;
    return true;
  }
  bool atLineEnd() {
    skipSeparators();
    return kindOf(*at_) == ByteKind::kLineEnd;
  }
  // Moves to the byte that ends the line.
  void skipLine() { at_ = strchrnul(at_, '\n'); }
  // Where the scan stands: at the byte that ended the line, once next() has
  // said so or skipLine() has gone there.
  const char* at() const { return at_; }

 private:
  template <typename Word>
  static Word wordAt(const char* at) {
    Word word;
    memcpy(&word, at, sizeof word);
    return word;
  }
  template <typename Word>
  static bool sameWords(const char* at, std::string_view keyword) {
    const size_t last = keyword.size() - sizeof(Word);
    return wordAt<Word>(at) == wordAt<Word>(keyword.data()) && wordAt<Word>(at + last) == wordAt<Word>(keyword.data() + last);
  }
  void skipSeparators() {
    while (kindOf(*at_) == ByteKind::kSeparator) ++at_;
  }
  uint32_t digitAt(size_t i) const { return static_cast<uint32_t>(static_cast<unsigned char>(at_[i]) - '0'); }

  const char* at_;
};

int lengthOf(std::string_view keyword) { return static_cast<int>(keyword.size()); }

// Parses lines into the inventory until a line breaks the grammar: every step
// returns false from then on, and error() says how.
class ReportParser {
 public:
  explicit ReportParser(Inventory& inventory) : inventory_(inventory) {}

  // Every line of the whole lines of text (each up to and with its newline;
  // the last of the report may lack one, and a NUL follows it), up to its
  // first NUL.
  bool parse(std::string_view lines) {
    const char* const end = lines.data() + lines.size();
    for (const char* line = lines.data(); line < end;) {
      const char* stop = nullptr;
      if (!parseCommonLine(line, &stop) && !parseLine(line, &stop)) return false;
      if (*stop == '\0' && stop < end) stop = std::find(stop, end, '\n');
      line = stop + 1;
    }
    return true;
  }

  UpdateStatus& error() { return error_; }

 private:
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool counted(size_t size, uint32_t* count);
  bool kept(std::string_view token, PackedId* id);
  bool expectKeyword(Tokenizer& tokens, std::string_view keyword);
  bool expectUpdateID(Tokenizer& tokens, PackedId* id);
  bool collectUpdateList(Tokenizer& tokens, std::string_view keyword, uint32_t* first);
  bool parseLine(const char* line, const char** stop);
  bool parseCommonLine(const char* line, const char** stop);
  bool passCommonIds(Tokenizer& tokens, std::string_view keyword, bool keep);

  Inventory& inventory_;
  UpdateStatus error_;
};

bool ReportParser::fail(const char* format, ...) {
  va_list args;
  va_start(args, format);
  error_ = vupdateError(kExitInternal, format, args);
  va_end(args);
  return false;
}

bool ReportParser::counted(size_t size, uint32_t* count) {
  if (!fitsInventory(size)) {
    error_ = inventoryTooLarge(size);
    return false;
  }
  *count = static_cast<uint32_t>(size);
  return true;
}

// The token as an ID of the inventory; false when it is none (error() is
// left unset) or when its text would not fit.
bool ReportParser::kept(std::string_view token, PackedId* id) {
  if (const std::optional<PackedId> common = PackedId::common(token)) {
    *id = *common;
    return true;
  }
  const std::optional<UpdateIdView> viewed = viewUpdateId(token);
  if (!viewed) return false;
  const std::optional<PackedId> other = inventory_.add(*viewed);
  if (!other) {
    error_ = inventoryTooLarge(inventory_.otherText.size() + token.size());
    return false;
  }
  *id = *other;
  return true;
}

bool ReportParser::expectKeyword(Tokenizer& tokens, std::string_view keyword) {
  if (tokens.skipKeyword(keyword)) return true;
  const auto token = tokens.next();
  if (!token) return fail("expected \"%.*s\", got end of line", lengthOf(keyword), keyword.data());
  return fail("expected \"%.*s\", got \"%s\"", lengthOf(keyword), keyword.data(), escapedForTerminal(*token).c_str());
}

bool ReportParser::expectUpdateID(Tokenizer& tokens, PackedId* id) {
  if (const std::optional<PackedId> common = tokens.nextCommonId()) {
    *id = *common;
    return true;
  }
  const auto token = tokens.next();
  if (!token) return fail("expected update ID, got end of line");
  if (kept(*token, id)) return true;
  return error_ ? false : fail("expected update ID, got \"%s\"", escapedForTerminal(*token).c_str());
}

// Appends the IDs up to the keyword to the shared list, from first on; with
// first none, only checks them.
bool ReportParser::collectUpdateList(Tokenizer& tokens, std::string_view keyword, uint32_t* first) {
  FlatArray<PackedId>& listed = inventory_.listed;
  if (first != nullptr && !counted(listed.size(), first)) return false;
  for (;;) {
    if (const std::optional<PackedId> common = tokens.nextCommonId()) {
      if (first != nullptr) listed.push_back(*common);
      continue;
    }
    if (tokens.skipKeyword(keyword)) return true;
    const auto token = tokens.next();
    if (!token)
      return fail("expected update ID or \"%.*s\", got end of line", lengthOf(keyword), keyword.data());
    PackedId id;
    if (first == nullptr ? !viewUpdateId(*token) : !kept(*token, &id))
      return error_ ? false
                    : fail("expected update ID or \"%.*s\", got \"%s\"", lengthOf(keyword), keyword.data(),
                           escapedForTerminal(*token).c_str());
    if (first != nullptr) listed.push_back(id);
  }
}

// The IDs up to the keyword, when every one is of the common form, appended
// to the shared list when kept.
[[gnu::always_inline]] inline bool ReportParser::passCommonIds(Tokenizer& tokens, std::string_view keyword, bool keep) {
  while (const std::optional<PackedId> common = tokens.nextCommonId())
    if (keep) inventory_.listed.push_back(*common);
  return tokens.skipKeyword(keyword);
}

// A line of the shape nearly every line has, every ID of the common form,
// parsed by one function whose cursor never leaves a register; anything else,
// a blank line or an error included, is left to parseLine with nothing kept.
bool ReportParser::parseCommonLine(const char* line, const char** stop) {
  FlatArray<PackedId>& listed = inventory_.listed;
  const size_t listedBefore = listed.size();
  Tokenizer tokens(line);
  InstalledUpdate record;
  record.obsoletes = static_cast<uint32_t>(listedBefore);
  std::optional<PackedId> id;
  bool common = tokens.skipKeyword("Patch:") && (id = tokens.nextCommonId()) && tokens.skipKeyword("Obsoletes:") &&
                passCommonIds(tokens, "Requires:", true);
  record.requirements = static_cast<uint32_t>(listed.size());
  common = common && passCommonIds(tokens, "Incompatibles:", true) && passCommonIds(tokens, "Packages:", false);
  if (!common || !fitsInventory(listed.size()) || !fitsInventory(inventory_.records.size() + 1)) {
    listed.resize(listedBefore);
    return false;
  }
  record.id = *id;
  tokens.skipLine();
  inventory_.records.push_back(record);
  *stop = tokens.at();
  return true;
}

// Parses the line at the cursor; stop is where its line-ending byte stands.
bool ReportParser::parseLine(const char* line, const char** stop) {
  Tokenizer tokens(line);
  if (!tokens.atLineEnd()) {
    InstalledUpdate record;
    uint32_t count = 0;
    const bool parsed = expectKeyword(tokens, "Patch:") && expectUpdateID(tokens, &record.id) &&
                        expectKeyword(tokens, "Obsoletes:") &&
                        collectUpdateList(tokens, "Requires:", &record.obsoletes) &&
                        collectUpdateList(tokens, "Incompatibles:", &record.requirements) &&
                        collectUpdateList(tokens, "Packages:", nullptr);
    if (!parsed) return false;
    // Every token after "Packages:" is a package name, which nothing reads.
    tokens.skipLine();
    inventory_.records.push_back(record);
    if (!counted(inventory_.records.size(), &count) || !counted(inventory_.listed.size(), &count)) return false;
  }
  *stop = tokens.at();
  return true;
}

}  // namespace

UpdateStatus readInstalled(FILE* stream, const char* source, Inventory& inventory) {
  ReportParser parser(inventory);
  const bool whole = ReportText().readFrom(stream, [&parser](std::string_view lines) { return parser.parse(lines); });
  if (parser.error()) return std::move(parser.error());
  if (!whole) return systemError(kExitInternal, source);
  return std::nullopt;
}
