#include "updates/installed.h"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "runtime/child.h"
#include "runtime/paths.h"
#include "runtime/fatal.h"
#include "runtime/line_reader.h"
#include "runtime/terminal_text.h"
#include "updates/update_id.h"

// The parse errors are not looked up in the message catalogue.
namespace {

constexpr std::string_view kSeparators = ", \t\r\n";

// A table of the separators: the report has hundreds of thousands of tokens.
constexpr std::array<bool, 256> kIsSeparator = [] {
  std::array<bool, 256> table{};
  for (const char c : kSeparators) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isSeparator(char c) { return kIsSeparator[static_cast<unsigned char>(c)]; }

// Splits a line at runs of separators; empty tokens never occur.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view line) : rest_(line) {}

  std::optional<std::string_view> next() {
    size_t start = 0;
    while (start < rest_.size() && isSeparator(rest_[start])) ++start;
    if (start == rest_.size()) return std::nullopt;
    size_t end = start;
    while (end < rest_.size() && !isSeparator(rest_[end])) ++end;
    const std::string_view token = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return token;
  }

 private:
  std::string_view rest_;
};

bool looksLikeUpdateId(std::string_view token) { return token.find('-') != std::string_view::npos; }

void expectKeyword(std::optional<std::string_view> token, const char* keyword) {
  if (!token) fatal(kExitInternal, "expected \"%s\", got end of line", keyword);
  if (*token != keyword)
    fatal(kExitInternal, "expected \"%s\", got \"%s\"", keyword, escapedForTerminal(*token).c_str());
}

void collectUpdateList(std::vector<UpdateListEntry>& list, Tokenizer& tokens, const char* keyword) {
  for (;;) {
    const auto token = tokens.next();
    if (!token) fatal(kExitInternal, "expected update ID or \"%s\", got end of line", keyword);
    if (*token == keyword) return;
    if (!looksLikeUpdateId(*token))
      fatal(kExitInternal, "expected update ID or \"%s\", got \"%s\"", keyword, escapedForTerminal(*token).c_str());
    list.push_back(newUpdateListEntry(std::string(*token), nullptr));
  }
}

// Every token after "Packages:" is a package name.
void collectPackageList(std::vector<std::string>& list, Tokenizer& tokens) {
  while (const auto token = tokens.next()) list.emplace_back(*token);
}

std::string_view expectUpdateID(Tokenizer& tokens) {
  const auto token = tokens.next();
  if (!token) fatal(kExitInternal, "expected update ID, got end of line");
  if (!looksLikeUpdateId(*token))
    fatal(kExitInternal, "expected update ID, got \"%s\"", escapedForTerminal(*token).c_str());
  return *token;
}

void parseLine(std::string_view line, Inventory& inventory) {
  Tokenizer tokens(line);
  const auto first = tokens.next();
  if (!first) return;
  expectKeyword(first, "Patch:");
  InstalledUpdateEntry record = newInstalledUpdateEntry(std::string(expectUpdateID(tokens)));
  expectKeyword(tokens.next(), "Obsoletes:");
  collectUpdateList(record.obsoletes, tokens, "Requires:");
  collectUpdateList(record.requirements, tokens, "Incompatibles:");
  collectUpdateList(record.incompatibles, tokens, "Packages:");
  collectPackageList(record.packages, tokens);
  inventory.push_back(std::move(record));
}

// The report tool runs with the identity the process has at the moment, its
// standard output on a pipe and its standard error the program's own.
struct ReportTool {
  pid_t pid;
  FILE* output;
  int* execFailed;  // shared with the child: set when the tool could not be executed
};

[[noreturn]] void cannotStart(const char* path) { fatalPerror(kExitInternal, path); }

// The child reports a failed exec itself (the path and the system's error);
// the flag in a shared page tells the parent so, which no exit code could do
// without clashing with the tool's own codes. A page survives the closing of
// descriptors before the exec, a status pipe would not.
ReportTool startReportTool(const char* path) {
  void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) cannotStart(path);
  int* execFailed = static_cast<int*>(page);
  *execFailed = 0;
  int fds[2];
  if (pipe(fds) != 0) cannotStart(path);
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) cannotStart(path);
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    execTool({.path = path, .words = {"instlist", "-p"}});
    perror(path);
    *execFailed = 1;
    _exit(kExitFailure);
  }
  close(fds[1]);
  FILE* output = fdopen(fds[0], "r");
  if (output == nullptr) cannotStart(path);
  return {pid, output, execFailed};
}

// Waits for the tool; returns its raw wait status.
int finishReportTool(const ReportTool& report) {
  fclose(report.output);
  int status = 0;
  while (waitpid(report.pid, &status, 0) < 0 && errno == EINTR) {
  }
  const bool execFailed = *report.execFailed != 0;
  munmap(report.execFailed, sizeof(int));
  if (execFailed) fatal(kExitInternal, nullptr);
  return status;
}

}  // namespace

InstalledUpdateEntry newInstalledUpdateEntry(const std::string& id) {
  InstalledUpdateEntry record;
  record.id = id;
  UpdateId parsed = parseUpdateId(nullptr, id);
  record.base = std::move(parsed.base);
  record.revision = parsed.revision;
  return record;
}

UpdateListEntry newUpdateListEntry(const std::string& id, InstalledUpdateEntry* entry) {
  UpdateListEntry node;
  node.id = id;
  UpdateId parsed = parseUpdateId(nullptr, id);
  node.base = std::move(parsed.base);
  node.revision = parsed.revision;
  node.entry = entry;
  return node;
}

bool loadInstalledFrom(FILE* stream, Inventory& inventory) {
  LineReader lines(stream);
  while (const char* text = lines.next()) parseLine(text, inventory);
  return lines.complete();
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
