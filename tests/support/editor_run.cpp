#include "tests/support/editor_run.h"

#include <gtest/gtest.h>

#include <optional>

#include "console/memory_terminal.h"
#include "sheet/derived_stats.h"
#include "store/roster_file.h"
#include "tests/support/temp_roster.h"

namespace support {

EditRun RunItem(const std::string& fileBytes, const std::string& loadedBytes, int item,
                const std::string& input) {
  TempRoster tempRoster(fileBytes);
  store::RosterFile file = tempRoster.Open();
  console::MemoryTerminal terminal(input);
  editor::ItemOutcome outcome;
  {
    console::Console console(terminal);
    const auto* record = reinterpret_cast<const unsigned char*>(loadedBytes.data()) + 382;
    editor::Session session{console, file, 3, roster::DecodePlayerRecord(record, 191), {}};
    session.stats = sheet::ComputeDerivedStats(session.record);
    outcome = editor::SelectItem(item, session);
  }
  file.Close();
  return {outcome, terminal.output(), tempRoster.Bytes()};
}

EditRun RunItem(const std::string& fileBytes, int item, const std::string& input) {
  return RunItem(fileBytes, fileBytes, item, input);
}

std::string PatternRoster() {
  std::string bytes(14 * 191, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Each byte is 37 more than the last, modulo 256: 11, 48, 85 and so on.
    bytes[i] = static_cast<char>((i * 37 + 11) & 0xFF);
  }
  return bytes;
}

std::string AbelQuistRoster() {
  std::string bytes = PatternRoster();
  // The explicit length keeps the padding; a view made from the literal alone would end at the
  // first NUL.
  PutInRecord3(bytes, 72, std::string_view("Quist\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
  PutInRecord3(bytes, 92, std::string_view("Abel\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
  return bytes;
}

void PutInRecord3(std::string& bytes, int offset, std::string_view value) {
  Put(bytes, static_cast<std::size_t>(382 + offset), value);
}

std::string Patched(std::string bytes, int offset, std::string_view value) {
  Put(bytes, static_cast<std::size_t>(offset), value);
  return bytes;
}

std::string Differences(const std::string& actual, const std::string& expected) {
  if (actual.size() != expected.size()) {
    return "the file is " + std::to_string(actual.size()) + " bytes long";
  }
  std::string text;
  for (std::size_t i = 0; i < actual.size(); ++i) {
    if (actual[i] != expected[i]) {
      // The casts print a byte of 0xFF as 255 rather than as a negative number.
      text += "offset " + std::to_string(i) + ": " +
              std::to_string(static_cast<unsigned char>(actual[i])) + " instead of " +
              std::to_string(static_cast<unsigned char>(expected[i])) + "\n";
    }
  }
  return text;
}

}  // namespace support
