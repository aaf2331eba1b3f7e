#include "runtime/piece_reader.h"

#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// One bit for each newline among the size bytes at bytes (size at most 64);
// nul is set once a NUL byte came.
uint64_t newlineBitsOf(const char* bytes, size_t size, bool& nul) {
  uint64_t bits = 0;
  for (size_t i = 0; i < size; ++i) {
    bits |= static_cast<uint64_t>(bytes[i] == '\n') << i;
    nul = nul || bytes[i] == '\0';
  }
  return bits;
}

#if defined(__SSE2__)
using Sixteen = char __attribute__((vector_size(16)));
using Least = unsigned char __attribute__((vector_size(16)));

// One bit for each newline among the 64 bytes at bytes; least keeps the
// least value of each of sixteen positions, which is 0 once a NUL byte came.
uint64_t newlineBits(const char* bytes, Least& least) {
  const Least newline = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                         '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
  uint64_t bits = 0;
  for (int part = 3; part >= 0; --part) {
    Least sixteen;
    memcpy(&sixteen, bytes + 16 * part, sizeof sixteen);
    least = least < sixteen ? least : sixteen;
    const auto equal = static_cast<Sixteen>(sixteen == newline);
    bits = bits << 16 | static_cast<uint16_t>(__builtin_ia32_pmovmskb128(equal));
  }
  return bits;
}

Least noNulYet() {
  Least none;
  memset(&none, 0xff, sizeof none);
  return none;
}

bool anyNul(const Least& least) {
  return __builtin_ia32_pmovmskb128(static_cast<Sixteen>(least == Least{})) != 0;
}
#else
using Least = bool;  // whether a NUL byte came

uint64_t newlineBits(const char* bytes, Least& nul) { return newlineBitsOf(bytes, 64, nul); }

Least noNulYet() { return false; }
bool anyNul(const Least& nul) { return nul; }
#endif

#if defined(__x86_64__)
// The newlines of a run of whole words, 32 bytes at a time, where the
// processor has the instructions for it; whether the words hold a NUL byte.
using Wide = unsigned char __attribute__((vector_size(32)));
using WideSigned = char __attribute__((vector_size(32)));

__attribute__((target("avx2"))) bool markWordsWide(const char* bytes, size_t words, uint64_t* bits) {
  Wide newline;
  memset(&newline, '\n', sizeof newline);
  Wide least;
  memset(&least, 0xff, sizeof least);
  for (size_t word = 0; word < words; ++word) {
    Wide low, high;
    memcpy(&low, bytes + 64 * word, sizeof low);
    memcpy(&high, bytes + 64 * word + 32, sizeof high);
    least = least < low ? least : low;
    least = least < high ? least : high;
    const auto lowBits = static_cast<uint32_t>(__builtin_ia32_pmovmskb256(static_cast<WideSigned>(low == newline)));
    const auto highBits = static_cast<uint32_t>(__builtin_ia32_pmovmskb256(static_cast<WideSigned>(high == newline)));
    bits[word] = static_cast<uint64_t>(highBits) << 32 | lowBits;
  }
  return __builtin_ia32_pmovmskb256(static_cast<WideSigned>(least == Wide{})) != 0;
}

// Asked of the processor itself: the compiler's own check links a start-up
// routine that asks at every start, a few page faults of every command.
bool processorMarksWide() {
  unsigned eax, ebx, ecx, edx;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
  if ((ecx & bit_OSXSAVE) == 0 || (ecx & bit_AVX) == 0) return false;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  constexpr unsigned kVectorStates = 0x6;  // the system saves the SSE and AVX registers
  if ((low & kVectorStates) != kVectorStates) return false;
  return __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & bit_AVX2) != 0;
}
#else
bool markWordsWide(const char*, size_t, uint64_t*) { return false; }
bool processorMarksWide() { return false; }
#endif

// Asked of the processor when a block is first looked at, not at every start.
enum class Marks : unsigned char { unknown, wide, sixteen };
Marks marks = Marks::unknown;

bool marksWide() {
  if (marks == Marks::unknown) marks = processorMarksWide() ? Marks::wide : Marks::sixteen;
  return marks == Marks::wide;
}

}  // namespace

void PieceReader::markNewlinesWide(bool wide) { marks = wide && processorMarksWide() ? Marks::wide : Marks::sixteen; }

PieceReader::PieceReader(int fd, std::function<void()> beforeRead)
    : fd_(fd),
      beforeRead_(std::move(beforeRead)),
      block_(new char[kBlockSize + 1]),
      newlines_(new uint64_t[kBlockSize / kWordBits + 1]) {
  newlines_[0] = 0;
}

// Where the first NUL byte at or after from stands, or end_.
size_t PieceReader::nulFrom(size_t from) const {
  const void* nul = memchr(block_.get() + from, '\0', end_ - from);
  return nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - block_.get()) : end_;
}

// The words from the one that holds from to the end of the bytes read, and
// the next word clear. Returns where the first NUL byte of those words
// stands, or end_: the look at the bytes for newlines tells whether they
// hold any.
size_t PieceReader::markNewlines(size_t from) {
  const char* const block = block_.get();
  Least least = noNulYet();
  size_t word = from / kWordBits;
  bool nulSeen = false;
  if (marksWide()) {
    const size_t words = end_ / kWordBits - word;
    nulSeen = markWordsWide(block + word * kWordBits, words, newlines_.get() + word);
    word += words;
  }
  for (; (word + 1) * kWordBits <= end_; ++word) newlines_[word] = newlineBits(block + word * kWordBits, least);
  if (const size_t at = word * kWordBits; at < end_) newlines_[word++] = newlineBitsOf(block + at, end_ - at, nulSeen);
  newlines_[word] = 0;
  return anyNul(least) || nulSeen ? nulFrom(from / kWordBits * kWordBits) : end_;
}

// The piece that the block does not hold whole with its newline: one cut at
// 999 bytes, the last of the input, or one that needs more of the stream.
const char* PieceReader::nextOtherwise() {
  for (;;) {
    if (nextNewline() - start_ < kPieceMax) return next();
    const size_t available = end_ - start_;
    if (available >= kPieceMax || (atEnd_ && available > 0)) {
      const size_t window = std::min(available, kPieceMax);
      memcpy(piece_, block_.get() + start_, window);
      piece_[window] = '\0';
      consume(window, 0);
      inPlace_ = false;
      return piece_;
    }
    if (atEnd_ || !refill()) return nullptr;
  }
}

// Keeps the unread rest at the front of the block and reads behind it; the
// block always has room for a whole piece. What was handed out stays in
// place until beforeRead has run.
bool PieceReader::refill() {
  beforeRead_();
  if (start_ > 0) {
    memmove(block_.get(), block_.get() + start_, end_ - start_);
    end_ -= start_;
    nul_ -= start_;
    start_ = 0;
    markNewlines(0);
  }
  droppedNewline_ = kSpare;
  for (;;) {
    const ssize_t got = read(fd_, block_.get() + end_, kBlockSize - end_);
    if (got > 0) {
      const size_t before = end_;
      end_ += static_cast<size_t>(got);
      // The bytes before those read hold no NUL byte when nul_ is past them.
      const size_t nul = markNewlines(before);
      if (nul_ >= before) nul_ = nul;
      return true;
    }
    if (got == 0) {
      atEnd_ = true;
      return true;
    }
    if (errno != EINTR) return false;
  }
}
