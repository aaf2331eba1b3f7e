#include "commands/invocation.h"

#include <algorithm>

const char* lastOptionValue(const Invocation& invocation, char letter) {
  const char* value = nullptr;
  for (const GivenOption& option : invocation.ownOptions)
    if (option.letter == letter) value = option.value;
  return value;
}

bool optionGiven(const Invocation& invocation, char letter) {
  return std::ranges::any_of(invocation.ownOptions, [letter](const GivenOption& option) { return option.letter == letter; });
}
