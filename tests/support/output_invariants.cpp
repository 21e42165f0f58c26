/*
 * Checks captured program output for three kinds of trouble: control bytes outside the program's
 * own escape sequences, malformed UTF-8 or C1 characters, and output that the old Windows console
 * would not carry out or would carry out differently when split. Each check returns an empty
 * string when it finds nothing, and otherwise describes the first trouble it meets. The checks
 * keep no state between calls and can run in any order.
 */
#include "tests/support/output_invariants.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "console/sequence_splitter.h"
#include "text/utf8.h"

namespace support {
namespace {

// Where a failure was found: the byte, its place and the text before it.
std::string DescribePlace(const char* what, std::string_view text, std::size_t at) {
  char hex[8];
  // Without the cast, a byte such as 0x9B could be sign-extended and print as 0xFFFFFF9B.
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(text[at]));
  // Quotes at most 20 bytes before the failure; the test keeps the subtraction from wrapping near
  // the start.
  const std::size_t from = at < 20 ? 0 : at - 20;
  return std::string(what) + " " + hex + " at output byte " + std::to_string(at) + ", after \"" +
         std::string(text.substr(from, at - from)) + "\"";
}

bool IsSequenceFinal(char c) {
  return c == 'H' || c == 'J' || c == 'm' || c == 'h' || c == 'l';
}

// The length of the program's own sequence at the start of text, or 0.
std::size_t SequenceLength(std::string_view text) {
  if (text.size() < 3 || text[0] != '\x1b' || text[1] != '[') {
    return 0;
  }
  // For "\x1b[?25l" the scan starts at 3, passes the digits, finds the final letter at 5 and
  // returns 6.
  std::size_t at = text[2] == '?' ? 3 : 2;
  while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == ';')) {
    ++at;
  }
  // A sequence cut off by the end of the text counts as 0, so its escape byte is reported as
  // stray.
  return at < text.size() && IsSequenceFinal(text[at]) ? at + 1 : 0;
}

}  // namespace

std::string DescribeStrayControlByte(const std::string& output) {
  const std::string_view text(output);
  for (std::size_t at = 0; at < text.size(); ++at) {
    const unsigned char byte = static_cast<unsigned char>(text[at]);
    // Bytes from 0x80 up pass here, since judging them takes UTF-8 decoding; a carriage return
    // does not pass.
    if (byte == '\n' || byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
      continue;
    }
    if (const std::size_t length = SequenceLength(text.substr(at)); length > 0) {
      // One less than the length, because the loop's own increment adds the last step.
      at += length - 1;
      continue;
    }
    return DescribePlace("control byte", text, at);
  }
  return {};
}

std::string DescribeBadUtf8(const std::string& output) {
  const std::string_view text(output);
  for (std::size_t at = 0; at < text.size();) {
    // ReadUtf8 moves at, so the start is kept for the report.
    const std::size_t start = at;
    const std::optional<char32_t> character = text::ReadUtf8(text, &at);
    if (!character) {
      return DescribePlace("bad UTF-8 byte", text, start);
    }
    // These are well-formed UTF-8, yet terminals may obey them: U+009B can open a sequence just as
    // ESC [ does.
    if (*character >= 0x80 && *character <= 0x9F) {
      return DescribePlace("C1 control character from byte", text, start);
    }
  }
  return {};
}

namespace {

// The steps with neighbouring texts joined: where a write ends is no step.
std::vector<console::ConsoleStep> Joined(const std::vector<console::ConsoleStep>& steps) {
  std::vector<console::ConsoleStep> joined;
  for (const console::ConsoleStep& step : steps) {
    // Text split as "ab" and "cd" becomes "abcd" again, so that a cut inside plain text does not
    // count as a difference.
    if (step.kind == console::ConsoleStep::Kind::kText && !joined.empty() &&
        joined.back().kind == console::ConsoleStep::Kind::kText) {
      joined.back().text += step.text;
    } else {
      joined.push_back(step);
    }
  }
  return joined;
}

}  // namespace

std::string DescribeLegacyConsoleTrouble(const std::string& output, std::size_t cut) {
  const std::vector<console::ConsoleStep> whole = Joined(console::SequenceSplitter().Split(output));
  std::string textBefore;
  for (const console::ConsoleStep& step : whole) {
    if (step.kind == console::ConsoleStep::Kind::kIgnored) {
      return "a sequence the old Windows console does not carry out, after the text \"" +
             textBefore.substr(textBefore.size() - std::min<std::size_t>(textBefore.size(), 40)) +
             "\"";
    }
    if (step.kind == console::ConsoleStep::Kind::kText) {
      textBefore += step.text;
    }
  }
  // A cut past the end would make substr throw; clamped, it leaves the second part empty.
  cut = std::min(cut, output.size());
  // One splitter takes both parts, so it can carry a sequence begun before the cut over to the
  // second call.
  console::SequenceSplitter splitter;
  std::vector<console::ConsoleStep> twice = splitter.Split(std::string_view(output).substr(0, cut));
  for (console::ConsoleStep& step : splitter.Split(std::string_view(output).substr(cut))) {
    twice.push_back(std::move(step));
  }
  if (Joined(twice) != whole) {
    return "the old Windows console carries out other steps when the output is cut at byte " +
           std::to_string(cut);
  }
  return "";
}

}  // namespace support
