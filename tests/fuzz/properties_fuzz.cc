// Properties files: the line parser on every line piece, and the file reader,
// which must add exactly the pairs of the pieces its parser accepts, or end
// with status 1 at the first piece it rejects.
#include <vector>

#include "config/properties.h"
#include "config/properties_syntax.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kPieceSize = 999;  // the reader's pieces, newline included

// The pieces the reader sees: fgets pieces, each cut at its first zero byte.
std::vector<std::string_view> pieces(std::string_view data) {
  std::vector<std::string_view> result;
  while (!data.empty()) {
    const size_t newline = data.substr(0, kPieceSize).find('\n');
    const size_t length = newline != std::string_view::npos ? newline + 1 : std::min(data.size(), kPieceSize);
    const std::string_view piece = data.substr(0, length);
    result.push_back(piece.substr(0, std::min(piece.find('\0'), piece.size())));
    data.remove_prefix(length);
  }
  return result;
}

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (propertiesIsSpace(c) || c == '\\' || c == ':' || c == '=' || c == '#') out += '\\';
    out += c;
  }
  return out;
}

// A pair written back with every special character escaped reads as the same
// pair, unless its value ends in whitespace, which no escape can keep.
void checkWrittenBack(const PropertyLine& line) {
  if (line.key.find('\n') != std::string::npos || line.value.find('\n') != std::string::npos) return;
  if (!line.value.empty() && propertiesIsSpace(line.value.back())) return;
  const PropertyLine again = propertiesParseLine(escaped(line.key) + "=" + escaped(line.value));
  fuzz::require(again.kind == PropertyLine::Kind::Pair, "an escaped pair parses");
  fuzz::require(again.key == line.key && again.value == line.value, "an escaped pair reads back unchanged");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::catchErrorExits();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz::MemoryFile file;
  const std::string_view input = fuzz::text(data, size);

  Properties expected;
  bool rejected = false;
  for (std::string_view piece : pieces(input)) {
    PropertyLine line = propertiesParseLine(piece);
    if (line.kind == PropertyLine::Kind::SyntaxError) {
      rejected = true;
      break;
    }
    if (line.kind != PropertyLine::Kind::Pair) continue;
    fuzz::require(line.key.find_first_of(" \t\n\v\f\r:=") == std::string::npos,
                  "a key holds no whitespace and no separator, escaped or not");
    checkWrittenBack(line);
    expected.entries[line.key].push_back(line.value);
  }

  Properties loaded;
  const int status = fuzz::runToErrorExit([&] {
    fuzz::require(propertiesLoad(loaded, file.hold(input).c_str()) == 0, "an input file is read");
  });
  fuzz::require(status == (rejected ? 1 : -1), "the reader ends with status 1 exactly at a rejected piece");
  if (!rejected) fuzz::require(loaded.entries == expected.entries, "the reader adds the pairs of its pieces");
  return 0;
}
