#include "updates/installed.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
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
    while (kindOf(*at_) == ByteKind::kSeparator) ++at_;
    if (kindOf(*at_) == ByteKind::kLineEnd) return std::nullopt;
    const char* start = at_;
    while (kindOf(*at_) == ByteKind::kToken) ++at_;
    return std::string_view(start, static_cast<size_t>(at_ - start));
  }
  // Where the scan stands: at the byte that ended the line, once next() has
  // said so.
  const char* at() const { return at_; }

 private:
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
      if (!parseLine(line, &stop)) return false;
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
  bool expectKeyword(std::optional<std::string_view> token, std::string_view keyword);
  bool expectUpdateID(Tokenizer& tokens, PackedId* id);
  bool collectUpdateList(Tokenizer& tokens, std::string_view keyword, uint32_t* first);
  bool collectPackageList(Tokenizer& tokens, uint32_t* first);
  bool parseLine(const char* line, const char** stop);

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

bool ReportParser::expectKeyword(std::optional<std::string_view> token, std::string_view keyword) {
  if (!token) return fail("expected \"%.*s\", got end of line", lengthOf(keyword), keyword.data());
  if (*token != keyword)
    return fail("expected \"%.*s\", got \"%s\"", lengthOf(keyword), keyword.data(), escapedForTerminal(*token).c_str());
  return true;
}

bool ReportParser::expectUpdateID(Tokenizer& tokens, PackedId* id) {
  const auto token = tokens.next();
  if (!token) return fail("expected update ID, got end of line");
  if (kept(*token, id)) return true;
  return error_ ? false : fail("expected update ID, got \"%s\"", escapedForTerminal(*token).c_str());
}

// Appends the IDs up to the keyword to the shared list, from first on.
bool ReportParser::collectUpdateList(Tokenizer& tokens, std::string_view keyword, uint32_t* first) {
  FlatArray<PackedId>& listed = inventory_.listed;
  if (!counted(listed.size(), first)) return false;
  for (;;) {
    const auto token = tokens.next();
    if (!token)
      return fail("expected update ID or \"%.*s\", got end of line", lengthOf(keyword), keyword.data());
    if (*token == keyword) return true;
    PackedId id;
    if (!kept(*token, &id))
      return error_ ? false
                    : fail("expected update ID or \"%.*s\", got \"%s\"", lengthOf(keyword), keyword.data(),
                           escapedForTerminal(*token).c_str());
    listed.push_back(id);
  }
}

// Every token after "Packages:" is a package name.
bool ReportParser::collectPackageList(Tokenizer& tokens, uint32_t* first) {
  FlatArray<char>& text = inventory_.packageText;
  if (!counted(text.size(), first)) return false;
  while (const auto token = tokens.next()) {
    text.append(token->data(), token->size());
    text.push_back('\0');
  }
  uint32_t end = 0;
  return counted(text.size(), &end);
}

// Parses the line at the cursor; stop is where its line-ending byte stands.
bool ReportParser::parseLine(const char* line, const char** stop) {
  Tokenizer tokens(line);
  const auto first = tokens.next();
  if (first) {
    InstalledUpdate record;
    uint32_t count = 0;
    const bool parsed = expectKeyword(first, "Patch:") && expectUpdateID(tokens, &record.id) &&
                        expectKeyword(tokens.next(), "Obsoletes:") &&
                        collectUpdateList(tokens, "Requires:", &record.obsoletes) &&
                        collectUpdateList(tokens, "Incompatibles:", &record.requirements) &&
                        collectUpdateList(tokens, "Packages:", &record.incompatibles) &&
                        collectPackageList(tokens, &record.packages);
    if (!parsed) return false;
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
