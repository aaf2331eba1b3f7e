#include "updates/installed.h"

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "runtime/fatal.h"
#include "runtime/paths.h"
#include "runtime/terminal_text.h"
#include "updates/report_tool.h"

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

void expectKeyword(std::optional<std::string_view> token, std::string_view keyword) {
  if (!token) fatal(kExitInternal, "expected \"%.*s\", got end of line", lengthOf(keyword), keyword.data());
  if (*token != keyword)
    fatal(kExitInternal, "expected \"%.*s\", got \"%s\"", lengthOf(keyword), keyword.data(),
          escapedForTerminal(*token).c_str());
}

// Appends the IDs up to the keyword to the shared list; returns where they stand.
// What a line is parsed into: the inventory, and the report text that keeps
// the IDs and names the records point into.
struct ParseTarget {
  Inventory& inventory;
  ReportText& text;
};

UpdateIdView kept(ReportText& text, UpdateIdView id) {
  id.text = text.keep(id.text);
  return id;
}

IndexRange collectUpdateList(ParseTarget& into, Tokenizer& tokens, std::string_view keyword) {
  FlatArray<ListedUpdate>& listed = into.inventory.listed;
  const uint32_t first = inventoryCount(listed.size());
  for (;;) {
    const auto token = tokens.next();
    if (!token)
      fatal(kExitInternal, "expected update ID or \"%.*s\", got end of line", lengthOf(keyword), keyword.data());
    if (*token == keyword) return {first, inventoryCount(listed.size()) - first};
    const std::optional<UpdateIdView> id = viewUpdateId(*token);
    if (!id)
      fatal(kExitInternal, "expected update ID or \"%.*s\", got \"%s\"", lengthOf(keyword), keyword.data(),
            escapedForTerminal(*token).c_str());
    listed.push_back({kept(into.text, *id)});
  }
}

// Every token after "Packages:" is a package name.
IndexRange collectPackageList(ParseTarget& into, Tokenizer& tokens) {
  FlatArray<std::string_view>& names = into.inventory.packageNames;
  const uint32_t first = inventoryCount(names.size());
  while (const auto token = tokens.next()) names.push_back(into.text.keep(*token));
  return {first, inventoryCount(names.size()) - first};
}

UpdateIdView expectUpdateID(Tokenizer& tokens) {
  const auto token = tokens.next();
  if (!token) fatal(kExitInternal, "expected update ID, got end of line");
  const std::optional<UpdateIdView> id = viewUpdateId(*token);
  if (!id) fatal(kExitInternal, "expected update ID, got \"%s\"", escapedForTerminal(*token).c_str());
  return *id;
}

// Parses the line at the cursor; returns where its line-ending byte stands.
const char* parseLine(const char* line, ParseTarget& into) {
  Tokenizer tokens(line);
  const auto first = tokens.next();
  if (!first) return tokens.at();
  expectKeyword(first, "Patch:");
  InstalledUpdate record;
  record.id = kept(into.text, expectUpdateID(tokens));
  expectKeyword(tokens.next(), "Obsoletes:");
  record.obsoletes = collectUpdateList(into, tokens, "Requires:");
  record.requirements = collectUpdateList(into, tokens, "Incompatibles:");
  record.incompatibles = collectUpdateList(into, tokens, "Packages:");
  record.packages = collectPackageList(into, tokens);
  into.inventory.records.push_back(record);
  inventoryCount(into.inventory.records.size());
  return tokens.at();
}

// Every line of the whole lines of text (each up to and with its newline;
// the last of the report may lack one, and a NUL follows it), up to its
// first NUL.
void parseReport(std::string_view text, ParseTarget& into) {
  const char* const end = text.data() + text.size();
  for (const char* line = text.data(); line < end;) {
    const char* stop = parseLine(line, into);
    if (*stop == '\0' && stop < end) stop = std::find(stop, end, '\n');
    line = stop + 1;
  }
}

}  // namespace

bool loadInstalledFrom(FILE* stream, Inventory& inventory) {
  ParseTarget into{inventory, inventory.reports.emplace_back()};
  return into.text.readFrom(stream, [&into](std::string_view lines) { parseReport(lines, into); });
}

void loadInstalledFromProgram(const char* path, Inventory& inventory) {
  const ReportTool report = startReportTool(path);
  const bool complete = loadInstalledFrom(report.output, inventory);
  const int readErrno = errno;
  const int status = finishReportTool(report);
  // A report that stopped half-way would give a removal order with updates
  // missing from it: that must not pass as a result, nor may the report of a
  // tool that did not exit 0, which may have stopped half-way as well.
  if (!complete) {
    errno = readErrno;
    fatalPerror(kExitInternal, path);
  }
  if (WIFSIGNALED(status)) fatal(kExitInternal, "%s: ended by signal %d", path, WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) fatal(kExitInternal, "%s: ended with exit code %d", path, WEXITSTATUS(status));
}

Inventory& loadInstalled() {
  // Lives until the process ends: taking a large inventory apart record by
  // record at exit would cost as much as resolving it.
  static Inventory& inventory = *new Inventory;
  loadInstalledFromProgram(paths::kReportTool, inventory);
  return inventory;
}
