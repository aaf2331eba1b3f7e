/*
 * Keeps one process-wide list of values, longest first, and masks them in the text passed in. The
 * order matters: with abc and abcdef recorded, masking abc first would leave def in view.
 */
#include "runtime/secrets.h"

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kMaskLength = std::string_view(kSecretMask).size();

std::vector<std::string>& recorded() {
  // Never destroyed, so it can still be used while static objects are torn down at exit.
  static auto* values = new std::vector<std::string>;
  return *values;
}

}  // namespace

void secretRegister(std::string_view value) {
  if (value.empty()) return;
  std::vector<std::string>& values = recorded();
  if (std::find(values.begin(), values.end(), value) != values.end()) return;
  values.emplace_back(value);
  std::sort(values.begin(), values.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string secretMasked(std::string_view text) {
  std::string shown(text);
  for (const std::string& value : recorded()) {
    // Searching on behind the mask keeps the loop finite for a value such as a single asterisk.
    for (size_t at = shown.find(value); at != std::string::npos; at = shown.find(value, at + kMaskLength))
      shown.replace(at, value.size(), kSecretMask);
  }
  return shown;
}

void appendSecretMasked(std::string* out, std::string_view text) {
  if (recorded().empty()) {
    out->append(text);
    return;
  }
  out->append(secretMasked(text));
}

bool anySecretRecorded() { return !recorded().empty(); }

void secretClear() { recorded().clear(); }
