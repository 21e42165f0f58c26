/*
 * Cuts a stream of output bytes into text runs and parsed escape sequences, and works out console
 * attributes from the rendition ones. Split looks for the next ESC, passes what lies between the
 * '[' and the final byte to StepOf, and returns the steps in output order. The start of a sequence
 * that is cut off stays in unfinished_ until the next call, so one splitter must see one stream,
 * in order. AttributesAfterRendition keeps no state: its caller supplies the current and original
 * attributes.
 */
#include "console/sequence_splitter.h"

#include <algorithm>

namespace console {
namespace {

// The numbers of a sequence's parameters; an empty one counts as 0.
std::vector<int> ParametersOf(std::string_view text) {
  // Starting with one 0 keeps the list from being empty, so StepOf may read numbers[0]; the '?' of
  // "?25" is skipped, leaving 25.
  std::vector<int> numbers{0};
  for (const char c : text) {
    if (c == ';') {
      numbers.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Clamping after each digit keeps the next multiplication by ten far inside int.
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), 9999);
    }
  }
  return numbers;
}

ConsoleStep StepOf(std::string_view parameters, char final) {
  ConsoleStep step;
  step.kind = ConsoleStep::Kind::kIgnored;
  const bool privateMode = !parameters.empty() && parameters.front() == '?';
  const std::vector<int> numbers = ParametersOf(parameters);
  if (final == 'H' && !privateMode) {
    step.kind = ConsoleStep::Kind::kCursorTo;
    step.row = std::max(numbers[0], 1);
    step.column = numbers.size() > 1 ? std::max(numbers[1], 1) : 1;
  } else if (final == 'J' && !privateMode && numbers[0] == 2) {
    step.kind = ConsoleStep::Kind::kEraseScreen;
  } else if ((final == 'h' || final == 'l') && privateMode && numbers[0] == 25) {
    step.kind = final == 'h' ? ConsoleStep::Kind::kShowCursor : ConsoleStep::Kind::kHideCursor;
  } else if (final == 'm' && !privateMode) {
    step.kind = ConsoleStep::Kind::kRendition;
    step.parameters = numbers;
  }
  return step;
}

}  // namespace

std::vector<ConsoleStep> SequenceSplitter::Split(std::string_view bytes) {
  std::string text = std::move(unfinished_);
  // A moved-from string has an unspecified value, so it is cleared before it may hold a new tail.
  unfinished_.clear();
  text.append(bytes);
  std::vector<ConsoleStep> steps;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t escape = std::min(text.find('\x1b', start), text.size());
    if (escape > start) {
      ConsoleStep shown;
      shown.text = text.substr(start, escape - start);
      steps.push_back(std::move(shown));
    }
    if (escape == text.size()) {
      break;
    }
    if (escape + 1 < text.size() && text[escape + 1] != '[') {
      steps.push_back(StepOf("", '\0'));  // a lone ESC shows as nothing
      start = escape + 1;
      continue;
    }
    // A sequence runs up to its final byte, '@' to '~'.
    std::size_t end = escape + 2;
    while (end < text.size() && !(text[end] >= '@' && text[end] <= '~')) {
      ++end;
    }
    // An ESC as the last byte leaves end one past the size, so it is held back as well.
    if (end >= text.size()) {
      unfinished_ = text.substr(escape);
      break;
    }
    steps.push_back(StepOf(std::string_view(text).substr(escape + 2, end - escape - 2), text[end]));
    start = end + 1;
  }
  return steps;
}

std::uint16_t AttributesAfterRendition(std::uint16_t current, std::uint16_t original,
                                       const std::vector<int>& parameters) {
  // The console's colour bits (blue 1, green 2, red 4) for ANSI colours 0 to 7.
  constexpr std::uint16_t kConsoleOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  constexpr std::uint16_t kBright = 8;
  std::uint16_t attributes = current;
  for (const int value : parameters) {
    if (value == 0) {
      attributes = original;
    } else if (value >= 30 && value <= 37) {
      // The mask drops the old bright bit along with the colour: 31 turns 0x1F into 0x14.
      attributes = static_cast<std::uint16_t>((attributes & ~0x0F) | kConsoleOfAnsi[value - 30]);
    } else if (value >= 90 && value <= 97) {
      attributes =
          static_cast<std::uint16_t>((attributes & ~0x0F) | kConsoleOfAnsi[value - 90] | kBright);
    } else if (value >= 40 && value <= 47) {
      attributes =
          static_cast<std::uint16_t>((attributes & ~0xF0) | (kConsoleOfAnsi[value - 40] << 4));
    }
  }
  return attributes;
}

}  // namespace console
