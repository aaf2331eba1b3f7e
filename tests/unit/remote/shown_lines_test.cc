/*
 * Feeds text to the escaper and the line splitter in chosen pieces and compares what they give
 * out. The escaper's output is joined into one string, while written() records each call to the
 * sink with marks for a line's start and end. Both objects keep state between pieces, so the end
 * of a text shows only after endLine or finish.
 */
#include "remote/shown_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct EscapeCase {
  std::vector<std::string> pieces;  // as they arrive
  const char* shown;
};

class ControlsEscaped : public testing::TestWithParam<EscapeCase> {};

TEST_P(ControlsEscaped, AsOctalWhateverThePieces) {
  remote::ControlEscaper escaper;
  std::string shown;
  for (const std::string& piece : GetParam().pieces) escaper.escape(piece, shown);
  // Only here does the escaper learn that the line is over. A closing \r is dropped, so {"two\r",
  // "\r"} keeps just its first one, as \015, and an unfinished \xc2 comes out as it is.
  escaper.endLine(shown);
  EXPECT_EQ(shown, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ControlsEscaped,
    testing::Values(EscapeCase{{"plain\ttext \\ as is"}, "plain\ttext \\ as is"},
                    EscapeCase{{"\x1b]0;x\a"}, "\\033]0;x\\007"}, EscapeCase{{"over\rwrite"}, "over\\015write"},
                    EscapeCase{{"del\x7f"}, "del\\177"}, EscapeCase{{"nul", std::string(1, '\0')}, "nul\\000"},
                    EscapeCase{{"caf\xc3\xa9 \xe2\x82\xac"}, "caf\xc3\xa9 \xe2\x82\xac"},          // UTF-8 passes
                    EscapeCase{{"csi\xc2\x9b" "2J"}, "csi\\302\\2332J"},                           // C1 in UTF-8
                    EscapeCase{{"csi\xc2", "\x9b" "2J"}, "csi\\302\\2332J"},                        // across pieces
                    EscapeCase{{"raw\x9b" "2J"}, "raw\\2332J"},                                    // a lone C1 byte
                    EscapeCase{{"nbsp\xc2\xa0."}, "nbsp\xc2\xa0."}, EscapeCase{{"end\xc2"}, "end\xc2"},
                    EscapeCase{{"\xe2\x82", "\xac"}, "\xe2\x82\xac"}, EscapeCase{{"crlf\r"}, "crlf"},
                    EscapeCase{{"two\r", "\r"}, "two\\015"}, EscapeCase{{"a\r", "b\r"}, "a\\015b"}));

std::vector<std::string> written(const std::vector<std::string>& pieces) {
  remote::ShownLines lines;
  std::vector<std::string> calls;  // "<" starts a line, ">" ends it
  const auto sink = [&](std::string_view text, bool starts, bool ends) {
    calls.push_back(std::string(starts ? "<" : "") + std::string(text) + (ends ? ">" : ""));
  };
  for (const std::string& piece : pieces) lines.feed(piece, sink);
  lines.finish(sink);
  return calls;
}

TEST(ShownLines, GivesWholeLinesWhateverThePieces) {
  EXPECT_EQ(written({"on", "e\ntw", "o\n\nthr", "ee"}), (std::vector<std::string>{"<one>", "<two>", "<>", "<three>"}));
  EXPECT_EQ(written({"\n"}), std::vector<std::string>{"<>"});
  EXPECT_TRUE(written({""}).empty());
}

TEST(ShownLines, ALineTooLongToHoldGoesOnInPiecesAsOneLine) {
  // A line that reaches kHeldLine bytes is given out before its newline has come, and "yy" follows
  // with neither mark. When such a line ends with nothing left to show, an empty call still closes
  // it, seen here as ">".
  const std::string start(remote::ShownLines::kHeldLine, 'x');
  EXPECT_EQ(written({start, "yy", "z\nnext\n"}), (std::vector<std::string>{"<" + start, "yy", "z>", "<next>"}));
  EXPECT_EQ(written({start + "\x1b"}), (std::vector<std::string>{"<" + start + "\\033", ">"}));
}

TEST(ShownLines, AStreamInTheMiddleOfALongLineSaysSo) {
  remote::ShownLines lines;
  const auto ignore = [](std::string_view, bool, bool) {};
  lines.feed(std::string(remote::ShownLines::kHeldLine + 1, 'x'), ignore);
  EXPECT_TRUE(lines.midLine());
  lines.feed("end\nstart of another", ignore);
  // The newline ended the long line, and nothing of the short one after it has been shown yet, so
  // the stream is not in the middle of a line.
  EXPECT_FALSE(lines.midLine());
}

}  // namespace
