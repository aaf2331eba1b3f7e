// A root tool's streams without a table reach the caller byte for byte: no
// piece of 999 bytes, no newline added, NUL bytes kept.
#include "runtime/stream_copy.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

using namespace std::string_literals;

// A pipe whose write end has already brought text and is closed.
int pipeHolding(const std::string& text) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) return -1;
  close(fds[1]);
  return fds[0];
}

const std::string kOut = "first\0line\n"s + std::string(5000, 'x');  // the last line without a newline
const std::string kErr = "warning\n";

TEST(StreamCopy, BothStreamsGoOnUnchanged) {
  const int out = pipeHolding(kOut);
  const int err = pipeHolding(kErr);
  ASSERT_GE(out, 0);
  ASSERT_GE(err, 0);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  copyBoth(out, err);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kOut);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kErr);
}

TEST(StreamCopy, OneStreamGoesOnUnchanged) {
  const int out = pipeHolding(kOut);
  ASSERT_GE(out, 0);
  testing::internal::CaptureStdout();
  copyStream(out, stdout);
  fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), kOut);
}

}  // namespace
