/*
 * Translates between the bracket notation and plain names, in both directions. expandNames splits
 * a list into items, and each item grows from left to right, multiplied by each bracket it meets.
 * The limit on names is checked before a range or product is built, so a short list cannot ask for
 * huge amounts of memory. foldNames goes the other way: it groups names by the text around their
 * last number and writes each group's numbers as runs. Both directions pad numbers through the
 * same helper, so a folded run expands to the same names.
 */
#include "remote/ranges.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "remote/names.h"
#include "runtime/messages.h"

namespace remote {

namespace {

// Ten digits could exceed a 32-bit unsigned long, and std::stoul would then throw.
constexpr size_t kLongestNumber = 9;  // fits an unsigned long on every system

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isNumber(std::string_view text) {
  return !text.empty() && text.size() <= kLongestNumber && std::all_of(text.begin(), text.end(), isDigit);
}

// The width is a minimum: 7 at width 2 gives "07", 100 at width 2 stays "100".
std::string padded(unsigned long number, size_t width) {
  std::string text = std::to_string(number);
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// The numbers of "1-3,07" as written out, or why they are refused.
const char* expandBrackets(std::string_view inside, std::vector<std::string>& numbers) {
  while (true) {
    const size_t comma = inside.find(',');
    const std::string_view element = inside.substr(0, comma);
    const size_t dash = element.find('-');
    const std::string_view low = element.substr(0, dash);
    // A lone number is a range from itself to itself. In "1-2-3" the high end is "2-3", which
    // isNumber refuses.
    const std::string_view high = dash == std::string_view::npos ? low : element.substr(dash + 1);
    if (element.empty()) return N_("a range is empty");
    if (!isNumber(low) || !isNumber(high)) return N_("a range holds something other than numbers");
    const unsigned long first = std::stoul(std::string(low));
    const unsigned long last = std::stoul(std::string(high));
    if (first > last) return N_("a range runs backwards");
    // The range holds last - first + 1 numbers, hence >=. With numbers empty, 1-65536 has a
    // difference of 65535 and passes; 0-65536 is refused.
    if (last - first >= kMostNamesInAList - numbers.size()) return N_("it names too many systems");
    for (unsigned long n = first; n <= last; ++n) numbers.push_back(padded(n, low.size()));
    if (comma == std::string_view::npos) return nullptr;
    // After a trailing comma the rest is empty, and the next pass refuses it as an empty range.
    inside.remove_prefix(comma + 1);
  }
}

// Every name of one item ("rack[1-2]node[01-03]"), appended to names.
const char* expandItem(std::string_view item, std::vector<std::string>& names) {
  // One empty name gives the first literal something to extend. "rack[1-2]node[01-03]" goes from
  // "rack" to rack1 and rack2, then to six names from rack1node01 to rack2node03.
  std::vector<std::string> made = {""};
  while (true) {
    const size_t open = item.find('[');
    const std::string_view literal = item.substr(0, open);
    if (literal.find(']') != std::string_view::npos) return N_("a \"]\" has no \"[\"");
    for (std::string& name : made) name += literal;
    if (open == std::string_view::npos) break;
    const size_t close = item.find(']', open);
    // Without a closing bracket the length wraps to a huge value that substr clips to the end of
    // the item; the next test refuses it before inside is used.
    const std::string_view inside = item.substr(open + 1, close - open - 1);
    if (close == std::string_view::npos || inside.find('[') != std::string_view::npos)
      return N_("a \"[\" is not closed");
    std::vector<std::string> numbers;
    if (const char* why = expandBrackets(inside, numbers)) return why;
    // Ranges that pass alone can be too many together: two of 300 numbers make 90000 names.
    if (made.size() * numbers.size() > kMostNamesInAList - names.size()) return N_("it names too many systems");
    std::vector<std::string> product;
    for (const std::string& name : made) {
      for (const std::string& number : numbers) product.push_back(name + number);
    }
    made = std::move(product);
    item.remove_prefix(close + 1);
  }
  // The only limit check that an item without brackets meets.
  if (made.size() > kMostNamesInAList - names.size()) return N_("it names too many systems");
  names.insert(names.end(), made.begin(), made.end());
  return nullptr;
}

// The items of the list: split at the commas outside brackets.
std::vector<std::string_view> itemsOf(std::string_view list) {
  std::vector<std::string_view> items;
  bool inBrackets = false;
  size_t start = 0;
  for (size_t i = 0; i <= list.size(); ++i) {
    // The end of the list closes the last item, so an empty list yields one empty item. The comma
    // in "db[1-3,7],mail" is inside brackets and does not split.
    if (i == list.size() || (list[i] == ',' && !inBrackets)) {
      items.push_back(list.substr(start, i - start));
      start = i + 1;
    } else if (list[i] == '[' || list[i] == ']') {
      // Brackets are not matched here. An unclosed one takes later commas into its item, which
      // expandItem then refuses.
      inBrackets = list[i] == '[';
    }
  }
  return items;
}

// A name as the prefix and suffix around its last number, and that number.
struct Numbered {
  std::string prefix;
  std::string suffix;
  std::string digits;  // empty: the name has no number that folds
};

Numbered numbered(const std::string& name) {
  // Only the last number can fold: "db2-web01.lab" splits into "db2-web", "01" and ".lab".
  const size_t end = name.find_last_of("0123456789");
  if (end == std::string::npos) return {name, "", ""};
  const size_t begin = name.find_last_not_of("0123456789", end) + 1;  // npos + 1 is 0
  const std::string digits = name.substr(begin, end + 1 - begin);
  // A number too long for std::stoul stays part of the name, which keeps the conversions in
  // foldedNumbers from throwing.
  if (digits.size() > kLongestNumber) return {name, "", ""};
  return {name.substr(0, begin), name.substr(end + 1), digits};
}

// "01-03,07": each run of numbers that the width of its first one writes.
std::string foldedNumbers(std::vector<std::string> numbers) {
  // Equal values of different width sort by width, "1" before "01".
  std::sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) {
    return std::make_pair(std::stoul(a), a.size()) < std::make_pair(std::stoul(b), b.size());
  });
  std::string text;
  for (size_t i = 0; i < numbers.size();) {
    size_t j = i;
    // The run's first width decides what may follow: 09 is continued by 10, and 9 by 10, but 1 is
    // not continued by 02.
    const size_t width = numbers[i].size();
    while (j + 1 < numbers.size() && numbers[j + 1] == padded(std::stoul(numbers[j]) + 1, width)) ++j;
    text += (text.empty() ? "" : ",") + numbers[i] + (j > i ? "-" + numbers[j] : "");
    i = j + 1;
  }
  return text;
}

}  // namespace

Expansion expandNames(std::string_view list) {
  Expansion expansion;
  for (const std::string_view item : itemsOf(list)) {
    if (const char* why = expandItem(item, expansion.names)) {
      // The names made so far are dropped, so a refused list yields none. The reasons are
      // translated only here.
      return Expansion{{}, formatted(tr("System list \"%s\" refused: %s."), shownName(list).c_str(), tr(why))};
    }
  }
  return expansion;
}

std::string foldNames(const std::vector<std::string>& names) {
  // A name without a number is a key of its own: it never joins a range.
  using Key = std::tuple<std::string, std::string, bool>;
  // The map sorts by key, so the order of first appearance is kept apart.
  std::vector<Key> order;  // first seen first
  std::map<Key, std::vector<std::string>> numbers;
  for (const std::string& name : names) {
    const Numbered n = numbered(name);
    const Key key{n.prefix, n.suffix, n.digits.empty()};
    auto [at, added] = numbers.try_emplace(key);
    if (added) order.push_back(key);
    // A name without a number records one empty string, which the output loop appends without
    // brackets.
    if (std::find(at->second.begin(), at->second.end(), n.digits) == at->second.end()) at->second.push_back(n.digits);
  }
  std::string text;
  for (const Key& key : order) {
    const std::vector<std::string>& digits = numbers[key];
    if (!text.empty()) text += ',';
    text += std::get<0>(key);
    if (digits.size() == 1) {
      text += digits.front();
    } else {
      text += '[';
      text += foldedNumbers(digits);
      text += ']';
    }
    text += std::get<1>(key);
  }
  return text;
}

}  // namespace remote
