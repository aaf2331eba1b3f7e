// An update ID in eight bytes. Nearly every ID is six digits, a dash and one
// to nine digits: such an ID is held as its numbers (the base's value, the
// revision and how many digits the revision is written with), which give its
// text back whole. Any other ID is held as the position of its text among the
// inventory's IDs of other forms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

class PackedId {
 public:
  static constexpr size_t kBaseDigits = 6;
  static constexpr size_t kLongestCommon = 16;  // "123456-123456789"

  PackedId() = default;
  // The ID the text is, when it is of the common form.
  static std::optional<PackedId> common(std::string_view text);
  // A common-form ID from its parts: a base below 10^6, a revision written
  // with one to nine digits.
  static PackedId ofParts(uint32_t base, uint32_t revision, size_t revisionDigits) {
    return PackedId(uint64_t{base} << kBaseShift | uint64_t{revisionDigits} << kDigitsShift | revision);
  }
  static PackedId other(uint32_t position) { return PackedId(kOther | position); }

  bool isCommon() const { return (bits_ & kOther) == 0; }
  // Of an ID of another form: where its text stands.
  uint32_t otherPosition() const { return static_cast<uint32_t>(bits_); }
  // Of a common-form ID: the base's value and the revision.
  uint32_t baseValue() const { return static_cast<uint32_t>(bits_ >> kBaseShift); }
  int revision() const { return static_cast<int>(bits_ & kRevisionMask); }
  // Writes a common-form ID's text to out (room for kLongestCommon bytes) and
  // returns its length.
  size_t write(char* out) const;

  bool operator==(const PackedId&) const = default;

 private:
  explicit PackedId(uint64_t bits) : bits_(bits) {}

  static constexpr uint64_t kOther = uint64_t{1} << 63;
  static constexpr int kDigitsShift = 30;
  static constexpr int kBaseShift = 34;
  static constexpr uint64_t kRevisionMask = (uint64_t{1} << kDigitsShift) - 1;

  uint64_t bits_ = 0;
};
