/*
 * Converts a common-form ID between text and packed numbers. common checks the shape before
 * reading any digit, and write fills both digit runs from the right. The stored digit count
 * carries leading zeros through the round trip.
 */
#include "updates/packed_id.h"

namespace {

// Nine digits reach 999999999, below 2^30, so a revision never spills into the digit count packed
// above it.
constexpr size_t kMostRevisionDigits = 9;

// The value of a run of decimal digits, or none when another byte is in it.
std::optional<uint32_t> digitsValue(std::string_view text) {
  uint32_t value = 0;
  for (const char c : text) {
    const auto digit = static_cast<uint32_t>(static_cast<unsigned char>(c) - '0');
    if (digit > 9) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<PackedId> PackedId::common(std::string_view text) {
  // Wraps for a text under seven bytes; the size test below runs first and rejects it before the
  // index.
  const size_t revisionDigits = text.size() - kBaseDigits - 1;
  if (text.size() <= kBaseDigits + 1 || revisionDigits > kMostRevisionDigits || text[kBaseDigits] != '-')
    return std::nullopt;
  const std::optional<uint32_t> base = digitsValue(text.substr(0, kBaseDigits));
  const std::optional<uint32_t> revision = digitsValue(text.substr(kBaseDigits + 1));
  if (!base || !revision) return std::nullopt;
  return ofParts(*base, *revision, revisionDigits);
}

size_t PackedId::write(char* out) const {
  const auto revisionDigits = static_cast<size_t>((bits_ >> kDigitsShift) & 0xF);
  uint32_t base = baseValue();
  for (size_t i = kBaseDigits; i-- > 0; base /= 10) out[i] = static_cast<char>('0' + base % 10);
  out[kBaseDigits] = '-';
  auto revision = static_cast<uint32_t>(bits_ & kRevisionMask);
  // Pads with zeros to the stored count: revision 7 with three digits gives "007".
  for (size_t i = kBaseDigits + 1 + revisionDigits; i-- > kBaseDigits + 1; revision /= 10)
    out[i] = static_cast<char>('0' + revision % 10);
  return kBaseDigits + 1 + revisionDigits;
}
