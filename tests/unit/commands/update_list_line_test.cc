// The update ID of a list-file line against the two patterns of the pattern
// dialect that say what one is, on random lines of the bytes that matter.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "commands/update_list.h"
#include "platform/regcmp.h"

namespace {

// An ID ends the line or is followed by something that cannot continue it.
const char* byPatterns(const char* line, char* id) {
  static const sysv::CompiledPattern* patterns[] = {sysv::regcmp("^[ \t]*([0-9]{6}-[0-9]{2})$0$"),
                                                    sysv::regcmp("^[ \t]*([0-9]{6}-[0-9]{2})$0[^-0-9A-Za-z]")};
  for (const sysv::CompiledPattern* pattern : patterns)
    if (sysv::regex(*pattern, line, id)) return id;
  return nullptr;
}

// Blanks, an ID now and then spoilt by a byte, and a few bytes after it.
std::string randomLine(std::mt19937* random) {
  static const std::string bytes = std::string(" \t0123456789-/:@AZ[`az{#,.\x7f\x80\xff", 29);
  const auto any = [&] { return bytes[std::uniform_int_distribution<size_t>(0, bytes.size() - 1)(*random)]; };
  std::string line;
  for (size_t blanks = (*random)() % 3; blanks > 0; --blanks) line += (*random)() % 2 != 0 ? ' ' : '\t';
  for (const char c : std::string("123456-01")) line += (*random)() % 16 != 0 ? c : any();
  for (size_t tail = (*random)() % 4; tail > 0; --tail) line += any();
  return line;
}

TEST(UpdateListLine, TakesTheIdsThePatternsTake) {
  std::mt19937 random(13);
  int matched = 0;
  for (int round = 0; round < 5000; ++round) {
    const std::string line = randomLine(&random);
    char expected[sysv::kCaptureSize];
    char taken[kListedIdLength + 1];
    const char* want = byPatterns(line.c_str(), expected);
    const char* got = updateIdOfListLine(line.c_str(), taken);
    ASSERT_EQ(got != nullptr, want != nullptr) << '"' << line << '"';
    if (got != nullptr) {
      ASSERT_STREQ(got, want) << '"' << line << '"';
      ++matched;
    }
  }
  EXPECT_GT(matched, 1000);  // the lines came near enough to IDs
}

}  // namespace
