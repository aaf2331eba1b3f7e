/*
 * Checks the growing string type Vls: how its buffer is sized by copying, appending, formatting,
 * transforming and line reading, and what remains when an allocation fails. Capacity counts the
 * terminating NUL, so most expected values are the text length plus one; line reading grows in
 * steps of 100 instead. Tests make allocation fail by pointing vls_testing::reallocate at
 * failingRealloc, and the fixture puts realloc back. A test that gives its Vls away must set vls_
 * to null.
 */
#include "runtime/vls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

namespace {

// A Vls released at the end of the test.
class VlsTest : public testing::Test {
 protected:
  // The hook is global, so it is restored even if a test left the failing one in place. A null
  // vls_ means the test has already handed the object over.
  void TearDown() override {
    vls_testing::reallocate = realloc;
    if (vls_ != nullptr) vls_free(vls_);
  }
  Vls* vls_ = vls_new();
};

// A stream over the given text.
struct TextStream {
  // The extra byte leaves room for the NUL that fmemopen adds and keeps the size above zero for an
  // empty text. After writing, rewind goes back to the start so that reads see the text.
  explicit TextStream(const std::string& text) : file(fmemopen(nullptr, text.size() + 1, "w+")) {
    fwrite(text.data(), 1, text.size(), file);
    rewind(file);
    stream.file = file;
  }
  ~TextStream() { fclose(file); }
  FILE* file;
  VlsStream stream{nullptr};
};

void* failingRealloc(void*, size_t) { return nullptr; }

TEST_F(VlsTest, NewHasNoBufferAndEmptyCopyTakesOneByte) {
  EXPECT_EQ(vls_str(vls_), nullptr);
  EXPECT_EQ(vls_->capacity, 0);
  ASSERT_STREQ(vls_strcpy(vls_, ""), "");
  EXPECT_EQ(vls_->capacity, 1);
}

// The format gives 99 digits, which with the NUL fill 100 bytes. The shorter copy leaves that size
// alone; only vls_shrink cuts it to 10 + 1.
TEST_F(VlsTest, CopyKeepsLargerBufferUntilShrink) {
  ASSERT_NE(vls_sprintf(vls_, "%099d", 0), -1);
  EXPECT_EQ(vls_->capacity, 100);
  EXPECT_STREQ(vls_strcpy(vls_, "0123456789"), "0123456789");
  EXPECT_EQ(vls_->capacity, 100);
  vls_shrink(vls_);
  EXPECT_EQ(vls_->capacity, 11);
  EXPECT_STREQ(vls_str(vls_), "0123456789");
}

// Each growth takes just what is needed: 3 + 1, then 7 + 1, then 9 + 1. Copying two bytes of xyz
// fits in 10, so nothing changes until 12 bytes need 13.
TEST_F(VlsTest, GrowthIsExact) {
  vls_strcpy(vls_, "abc");
  EXPECT_EQ(vls_->capacity, 4);
  EXPECT_STREQ(vls_strcat(vls_, "defg"), "abcdefg");
  EXPECT_EQ(vls_->capacity, 8);
  EXPECT_STREQ(vls_strncat(vls_, "hijk", 2), "abcdefghi");
  EXPECT_EQ(vls_->capacity, 10);
  EXPECT_STREQ(vls_strncpy(vls_, "xyz", 2), "xy");
  EXPECT_EQ(vls_->capacity, 10);
  EXPECT_STREQ(vls_strncpy(vls_, "0123456789abc", 12), "0123456789ab");
  EXPECT_EQ(vls_->capacity, 13);
}

TEST_F(VlsTest, AppendToNoBufferActsOnEmptyString) {
  EXPECT_STREQ(vls_strcat(vls_, "abc"), "abc");
  EXPECT_EQ(vls_->capacity, 4);
}

TEST_F(VlsTest, SprintfWithoutBufferAllocatesExactLength) {
  EXPECT_EQ(vls_sprintf(vls_, "%s-%02d", "123456", 7), 9);
  EXPECT_STREQ(vls_str(vls_), "123456-07");
  EXPECT_EQ(vls_->capacity, 10);
}

// The buffer of 3 bytes cannot hold 16 characters, so it becomes 17 and the whole text is
// formatted anew. The later one-character result keeps the 17.
TEST_F(VlsTest, SprintfThatDoesNotFitResizesAndFormatsAgain) {
  vls_strcpy(vls_, "ab");
  EXPECT_EQ(vls_sprintf(vls_, "%s and %s", "first", "second"), 16);
  EXPECT_STREQ(vls_str(vls_), "first and second");
  EXPECT_EQ(vls_->capacity, 17);
  EXPECT_EQ(vls_sprintf(vls_, "%d", 5), 1);
  EXPECT_EQ(vls_->capacity, 17);
}

// The transformed length depends on the locale, so the expected value comes from strxfrm itself,
// called with size 0 to measure only.
TEST_F(VlsTest, StrxfrmMeasuresThenTransforms) {
  const size_t length = vls_strxfrm(vls_, "hello");
  EXPECT_EQ(length, strxfrm(nullptr, "hello", 0));
  ASSERT_NE(vls_str(vls_), nullptr);
  EXPECT_EQ(vls_->capacity, static_cast<int>(length + 1));
  EXPECT_EQ(strlen(vls_str(vls_)), length);
}

// The caller receives the buffer and must free it. The Vls itself is gone after the call, so vls_
// is cleared to keep TearDown from releasing it twice.
TEST_F(VlsTest, FreeReturnMallocHandsOverShrunkBuffer) {
  vls_sprintf(vls_, "%020d", 0);
  vls_strcpy(vls_, "abc");
  char* buffer = vls_free_return_malloc(vls_);
  vls_ = nullptr;
  EXPECT_STREQ(buffer, "abc");
  free(buffer);
}

TEST_F(VlsTest, FreeReturnMallocWithoutBufferIsNull) {
  EXPECT_EQ(vls_free_return_malloc(vls_), nullptr);
  vls_ = nullptr;
}

// The buffer holds 5 bytes, while the copy needs 17 and the append 9, so both must allocate and
// fail before touching the text.
TEST_F(VlsTest, FailedAllocationLeavesStringAsItWas) {
  vls_strcpy(vls_, "keep");
  char* before = vls_str(vls_);
  vls_testing::reallocate = failingRealloc;
  EXPECT_EQ(vls_strcpy(vls_, "much longer text"), nullptr);
  EXPECT_EQ(vls_strcat(vls_, "more"), nullptr);
  EXPECT_STREQ(vls_str(vls_), "keep");
  // Formatting and transforming try the present buffer first, so only the
  // buffer and its size are kept.
  EXPECT_EQ(vls_sprintf(vls_, "%s", "too long to fit"), -1);
  // Failure is SIZE_MAX here because the result is an unsigned length, and 0 is a valid one.
  EXPECT_EQ(vls_strxfrm(vls_, "too long to fit"), SIZE_MAX);
  EXPECT_EQ(vls_str(vls_), before);
  EXPECT_EQ(vls_->capacity, 5);
}

struct LineCase {
  int length;            // characters before the newline
  int expectedCapacity;  // buffer size after the read
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.length << " characters"; }

class VlsFgetsLine : public VlsTest, public testing::WithParamInterface<LineCase> {};

// A line needs its characters, the newline and a NUL. With 98 characters that makes 100 and fits
// the first buffer; with 99 it makes 101, so the buffer grows to 200.
TEST_P(VlsFgetsLine, GrowsInStepsOfOneHundred) {
  const std::string line = std::string(GetParam().length, 'a') + "\n";
  TextStream input(line + "next\n");
  ASSERT_NE(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_EQ(vls_str(vls_), line);
  EXPECT_EQ(vls_->capacity, GetParam().expectedCapacity);
  ASSERT_NE(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_STREQ(vls_str(vls_), "next\n");
  EXPECT_EQ(vls_->capacity, GetParam().expectedCapacity);  // reused at its size
}

INSTANTIATE_TEST_SUITE_P(Lengths, VlsFgetsLine,
                         testing::Values(LineCase{0, 100}, LineCase{98, 100}, LineCase{99, 200},
                                         LineCase{198, 200}, LineCase{199, 300}, LineCase{250, 300}));

// The last line is longer than the first buffer, so the end of the file comes after a growth, and
// the text gathered so far must still be returned. Only the next call gives null, and vls_ferror
// tells this end from a failure.
TEST_F(VlsTest, FgetsReturnsLastLineWithoutNewlineThenNull) {
  const std::string tail(150, 'z');
  TextStream input("first\n" + tail);
  EXPECT_STREQ(vls_fgets(vls_, input.stream), "first\n");
  EXPECT_EQ(vls_fgets(vls_, input.stream), tail);
  EXPECT_EQ(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_FALSE(vls_ferror(input.stream));
}

TEST_F(VlsTest, FgetsOnEmptyStreamIsNull) {
  TextStream input("");
  EXPECT_EQ(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_FALSE(vls_ferror(input.stream));
}

TEST_F(VlsTest, FgetsAtEndOfFileDoesNotRead) {
  TextStream input("line\n");
  fseek(input.file, 0, SEEK_END);
  // This must follow fseek, which clears the end-of-file indicator.
  fgetc(input.file);  // sets the end-of-file indicator
  ASSERT_TRUE(feof(input.file));
  EXPECT_EQ(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_EQ(vls_str(vls_), nullptr);  // not even the first buffer
}

// The first read takes 99 of the 150 characters and the growth for the rest fails. Even with
// realloc back, the next call must give null, or the remainder of the broken line would pass for a
// line of its own.
TEST_F(VlsTest, FgetsAllocationFailureMarksStreamFailed) {
  TextStream input(std::string(150, 'a') + "\nshort\n");
  vls_strcpy(vls_, std::string(99, 'b').c_str());  // capacity 100: the first read needs no allocation
  vls_testing::reallocate = failingRealloc;
  EXPECT_EQ(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_TRUE(vls_ferror(input.stream));
  vls_testing::reallocate = realloc;
  EXPECT_EQ(vls_fgets(vls_, input.stream), nullptr);  // a failed stream stays failed
}

// Without a buffer the failure comes before any text is read, and it must mark the stream just the
// same, so that null is not taken for the end of the file.
TEST_F(VlsTest, FgetsFirstBufferFailureMarksStreamFailed) {
  TextStream input("line\n");
  vls_testing::reallocate = failingRealloc;
  EXPECT_EQ(vls_fgets(vls_, input.stream), nullptr);
  EXPECT_TRUE(vls_ferror(input.stream));
  EXPECT_EQ(vls_->capacity, 0);
}

}  // namespace
