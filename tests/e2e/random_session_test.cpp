// Many random sessions of the built editor on pipes, each against its own
// random roster of twenty players: item and player numbers, numbers at and
// around every limit, words, lone signs, empty lines, very long lines, CR LF
// line ends and the end of input at any point. Whatever was typed, the
// program must end by itself with status 0, leave the file's length and
// every byte it does not own as they were, and send the terminal no control
// byte but its own sequences. Sessions of odd seeds run in a UTF-8 locale,
// where names and words also hold accented letters, characters the code page
// lacks, broken UTF-8 and the sequences of keys, and where the terminal must
// get well-formed UTF-8 only.
//
// HALVORSQUINT_SESSIONS=N runs N sessions in all (default 1600), spread over
// the eight shards; HALVORSQUINT_FIRST_SEED=S starts at seed S (default 1);
// HALVORSQUINT_SEED=S replays the one session of seed S.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/output_invariants.h"
#include "tests/support/pipe_run.h"
#include "tests/support/roster_invariants.h"
#include "tests/support/temp_roster.h"
#include "tools/demo_roster.h"

namespace {

constexpr int kShards = 8;
constexpr std::uint32_t kDefaultSessions = 1600;

std::uint32_t SettingOr(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
}

// Numbers at and around the limits of the prompts and of the 16- and 32-bit
// conversions.
constexpr const char* kEdgeNumbers[] = {"255",
                                        "256",
                                        "254",
                                        "9999",
                                        "10000",
                                        "10001",
                                        "50000",
                                        "50001",
                                        "60000",
                                        "60001",
                                        "70000",
                                        "32767",
                                        "32768",
                                        "65535",
                                        "65536",
                                        "65537",
                                        "-1",
                                        "-0",
                                        "+0",
                                        "-255",
                                        "-256",
                                        "-32768",
                                        "-32769",
                                        "2147483647",
                                        "2147483648",
                                        "-2147483648",
                                        "-2147483649",
                                        "99999999999999999999",
                                        "00000000000047",
                                        "+47",
                                        "100",
                                        "99",
                                        "355",
                                        "356",
                                        "12",
                                        "11",
                                        "0012"};

// Pieces of the text typed in a UTF-8 session, besides printable ASCII: letters
// of the code page, characters it lacks or has only as a graphic of a control
// code, broken UTF-8, and keys that send sequences.
constexpr const char* kUtf8Pieces[] = {
    "\xC3\xA9",  "\xC3\x9C",     "\xC3\x9F",         "\xC2\xA0",     "\xE2\x96\x88",
    "\xCE\xB1",  "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x98\xBA", "\xE2\x97\x99",
    "\xC3",      "\xA9",         "\xE2\x82",         "\xFF",         "\x1b[D",
    "\x1b[1;5C", "\x1bOP",       "\x1b[3~",          "\x1bx",        "\x1b",
};

class ScriptWriter {
 public:
  // Odd seeds write for a UTF-8 terminal.
  explicit ScriptWriter(std::uint32_t seed) : dice_(seed), utf8_(seed % 2 == 1) {}

  bool utf8() const { return utf8_; }

  // The whole keyboard input of one session.
  std::string Script() {
    const bool crlf = Between(0, 3) == 0;
    std::string script = Between(0, 5) == 0 ? RandomText(Between(0, 30)) : "";
    script += LineEnd(crlf);
    const int steps = Between(1, 40);
    for (int i = 0; i < steps; ++i) {
      for (const std::string& line : Step()) {
        script += line;
        script += Between(0, 15) == 0 ? LineEnd(!crlf) : LineEnd(crlf);
      }
    }
    switch (Between(0, 2)) {
      case 0:
        script += "0\n0\n0\n";  // leaves through the list like a person
        break;
      case 1:
        script.resize(static_cast<std::size_t>(Between(0, static_cast<int>(script.size()))));
        break;
      default:
        break;  // the input ends after the last line
    }
    return script;
  }

  // The bytes of a roster file: twenty demo players; one file in four comes
  // "from elsewhere" with random bytes anywhere, fields included, and one in
  // six is cut short anywhere.
  std::string Roster() {
    std::string bytes = tools::MakeDemoRoster(static_cast<std::uint32_t>(dice_()), 20);
    if (Between(0, 5) == 0) {
      bytes.resize(static_cast<std::size_t>(Between(0, static_cast<int>(bytes.size()))));
    }
    if (!bytes.empty() && Between(0, 3) == 0) {
      const int scrambled = Between(1, 400);
      for (int i = 0; i < scrambled; ++i) {
        bytes[static_cast<std::size_t>(Between(0, static_cast<int>(bytes.size()) - 1))] =
            static_cast<char>(Between(0, 255));
      }
    }
    return bytes;
  }

 private:
  // A whole number from low to high inclusive, taken from the engine itself:
  // std::mt19937's output is the same everywhere, but what the standard
  // distributions make of it differs between standard libraries, and a
  // printed seed must replay the same session with any of them.
  int Between(int low, int high) {
    return low + static_cast<int>(dice_() % static_cast<std::uint32_t>(high - low + 1));
  }

  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Between(0, static_cast<int>(N) - 1)];
  }

  static std::string LineEnd(bool crlf) { return crlf ? "\r\n" : "\n"; }

  std::string RandomText(int length) {
    std::string text;
    for (int i = 0; i < length; ++i) {
      if (utf8_ && Between(0, 3) == 0) {
        text += Pick(kUtf8Pieces);
      } else {
        text.push_back(static_cast<char>(Between(' ', '~')));
      }
    }
    return text;
  }

  std::string RandomBytes(int length) {
    std::string bytes;
    for (int i = 0; i < length; ++i) {
      const int byte = Between(0, 255);
      bytes.push_back(static_cast<char>(byte == '\n' ? 0x7F : byte));
    }
    return bytes;
  }

  // A few lines, without their line ends: most often one whole edit (a
  // player, an item, a value), else one line of any kind.
  std::vector<std::string> Step() {
    if (Between(0, 2) == 0) {
      return {std::to_string(Between(1, 14)), std::to_string(Between(1, 47)), Line(), "0"};
    }
    return {Line()};
  }

  // One line without its line end.
  std::string Line() {
    const int kind = Between(0, 99);
    if (kind < 30) {
      return std::to_string(Between(1, 47));  // a player or an item
    }
    if (kind < 52) {
      return Pick(kEdgeNumbers);
    }
    if (kind < 56) {
      return "0";
    }
    if (kind < 61) {
      return std::to_string(Between(-50, 50));
    }
    if (kind < 71) {
      return RandomText(Between(0, 25));  // a name, or a word at a number prompt
    }
    if (kind < 75) {
      return std::to_string(Between(0, 19)) + "/" + std::to_string(Between(0, 39)) + "/" +
             std::to_string(Between(0, 120));
    }
    if (kind < 79) {
      constexpr const char* kSigns[] = {"+", "-", "+-3", "--1", "- 5", "+ "};
      return Pick(kSigns);
    }
    if (kind < 85) {
      constexpr const char* kBlanks[] = {"", " ", "\t", "  \t ", "\r"};
      return Pick(kBlanks);
    }
    if (kind < 89) {
      return std::to_string(Between(0, 60)) + RandomText(Between(1, 10));
    }
    if (kind < 92) {
      return std::string(Between(0, 3), ' ') + "\t" + std::to_string(Between(0, 300));
    }
    if (kind < 95) {
      return RandomBytes(Between(1, 40));
    }
    // A very long line: digits, letters, or a number followed by either.
    constexpr std::size_t kLong = 100000;
    switch (Between(0, 2)) {
      case 0:
        return std::string(kLong, static_cast<char>(Between('0', '9')));
      case 1:
        return std::string(kLong, static_cast<char>(Between('a', 'z')));
      default:
        return std::to_string(Between(1, 47)) + std::string(kLong, 'x');
    }
  }

  std::mt19937 dice_;
  bool utf8_;
};

// The script with control bytes escaped, and long runs shortened, for a
// failure message.
std::string Printable(std::string_view script) {
  std::string out;
  for (std::size_t i = 0; i < script.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(script[i]);
    std::size_t run = 1;
    while (i + run < script.size() && script[i + run] == script[i]) {
      ++run;
    }
    if (run > 20) {
      out += "<" + std::to_string(run) + " x ";
    }
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte < 0x20 || byte >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      out += hex;
    } else {
      out.push_back(static_cast<char>(byte));
    }
    if (run > 20) {
      out += ">";
      i += run - 1;
    }
  }
  return out;
}

// Runs the session of one seed; a failure names the seed and shows its input.
void RunSession(std::uint32_t seed) {
  ScriptWriter writer(seed);
  support::TempRoster roster(writer.Roster());
  const std::string script = writer.Script();
  const support::PipeRun run = support::RunOnPipes(
      roster.directory(), script, writer.utf8() ? support::kUtf8Locale : support::kCLocale);
  const std::string replay =
      "seed " + std::to_string(seed) + (writer.utf8() ? " in UTF-8" : " in C") +
      " (replay: HALVORSQUINT_SEED=" + std::to_string(seed) +
      " reliability_tests --gtest_filter='*RandomSessions*')\ninput: " + Printable(script);
  ASSERT_TRUE(run.finished) << "did not end within the deadline; " << replay;
  EXPECT_EQ(run.exitStatus, 0) << replay;
  EXPECT_EQ(support::DescribeForeignChange(roster.original(), roster.Bytes()), "") << replay;
  EXPECT_EQ(support::DescribeStrayControlByte(run.output), "") << replay;
  if (writer.utf8()) {
    EXPECT_EQ(support::DescribeBadUtf8(run.output), "") << replay;
  }
}

class RandomSessions : public testing::TestWithParam<int> {};

TEST_P(RandomSessions, EndByThemselvesAndChangeOnlyEditableBytes) {
  const int shard = GetParam();
  if (std::getenv("HALVORSQUINT_SEED") != nullptr) {
    if (shard != 0) {
      GTEST_SKIP() << "replaying one seed on shard 0";
    }
    RunSession(SettingOr("HALVORSQUINT_SEED", 0));
    return;
  }
  const std::uint32_t first = SettingOr("HALVORSQUINT_FIRST_SEED", 1);
  const std::uint32_t sessions = SettingOr("HALVORSQUINT_SESSIONS", kDefaultSessions);
  for (std::uint32_t i = static_cast<std::uint32_t>(shard); i < sessions; i += kShards) {
    RunSession(first + i);
    if (HasFailure()) {
      return;  // one failing seed is enough to go on with
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shards, RandomSessions, testing::Range(0, kShards));

}  // namespace
