#include "editor/rating_editors.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "console/memory_terminal.h"
#include "editor/edit_menu.h"
#include "store/roster_file.h"
#include "tests/support/editor_prompts.h"
#include "tests/support/editor_run.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_roster.h"

namespace {

using support::Clear;
using support::Count;
using support::Differences;
using support::EditorPrompt;
using support::EditorPromptHead;
using support::EditRun;
using support::Patched;
using support::Repeated;
using support::RunItem;

using namespace std::string_view_literals;

// Fourteen records of a byte pattern, so that a stray write shows; the
// seventeen ratings of record 3 (offsets 427 to 443 of the file) are 50 to 66.
std::string Fixture() {
  std::string bytes = support::AbelQuistRoster();
  for (int k = 0; k < 17; ++k) {
    bytes[static_cast<std::size_t>(382 + 45 + k)] = static_cast<char>(50 + k);
  }
  return bytes;
}

struct RatingRow {
  int item;
  int offset;         // in the record
  const char* value;  // the fixture's rating, as the prompt offers it
};

constexpr RatingRow kRatings[] = {
    {31, 45, "50"}, {32, 46, "51"}, {33, 47, "52"}, {34, 48, "53"}, {35, 49, "54"}, {36, 50, "55"},
    {37, 51, "56"}, {38, 52, "57"}, {39, 53, "58"}, {40, 54, "59"}, {41, 55, "60"}, {42, 56, "61"},
    {43, 57, "62"}, {44, 58, "63"}, {45, 59, "64"}, {46, 60, "65"}, {47, 61, "66"},
};

TEST(RatingEditors, StoreRatingsUpTo255AndPrintTheSamePromptBelowARefusal) {
  struct Case {
    const char* input;
    std::string_view stored;
    int prompts;  // a column of them, with nothing cleared or shown in between
  };
  constexpr Case kCases[] = {
      {"255\n", "\xFF", 1},
      {"256\n0\n", "\x00"sv, 2},
      {"-1\n", "\xFF", 1},
      {"-56\n", "\xC8", 1},
      {"65636\n7\n", "\x07", 2},  // 32767, too large: not its low bits, 100
      {"-70000\n", "\x00"sv, 1},  // -32768, whose low bits are 0
      {"abc\n-\nxyz\n12abc\n", "\x0C", 4},
      {"\n\n  \n7\n", "\x07", 1},  // empty lines keep the prompt waiting
      {"300 5\n", "\x05", 2},      // nothing is cleared, so the 5 is the next entry
  };
  for (const RatingRow& rating : kRatings) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(testing::Message() << "item " << rating.item << ", input "
                                      << testing::PrintToString(std::string(c.input)));
      const EditRun run = RunItem(Fixture(), rating.item, c.input);
      EXPECT_EQ(run.outcome, editor::ItemOutcome::kWritten);
      EXPECT_EQ(Differences(run.bytes, Patched(Fixture(), 382 + rating.offset, c.stored)), "");
      EXPECT_EQ(run.screen, Repeated(EditorPrompt(rating.item, rating.value), c.prompts));
    }
  }
}

TEST(RatingEditors, TheEndOfInputWritesNothing) {
  struct EndRow {
    const char* input;
    int prompts;
  };
  constexpr EndRow kRows[] = {{"", 1}, {"256\n", 2}, {"abc\n", 2}, {"-", 1}, {"\n \n", 1}};
  for (const EndRow& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    const EditRun run = RunItem(Fixture(), 47, row.input);
    EXPECT_EQ(run.outcome, editor::ItemOutcome::kInputEnded);
    EXPECT_EQ(Differences(run.bytes, Fixture()), "");
    EXPECT_EQ(run.screen, Repeated(EditorPrompt(47, "66"), row.prompts));
  }
}

// A terminal that calls back once the byte at a given index of its input has
// been handed out, so a test can change the file while an editor waits.
class ChangingTerminal : public console::MemoryTerminal {
 public:
  ChangingTerminal(std::string input, std::size_t at, std::function<void()> change)
      : MemoryTerminal(std::move(input)), at_(at), change_(std::move(change)) {}
  int ReadByte() override {
    const int byte = MemoryTerminal::ReadByte();
    if (bytesRead() == at_ + 1 && change_) {
      change_();
      change_ = nullptr;
    }
    return byte;
  }

 private:
  std::size_t at_;
  std::function<void()> change_;
};

TEST(RatingEditors, EachPromptShowsTheRatingAsTheFileHoldsItThen) {
  support::TempRoster tempRoster(Fixture());
  store::RosterFile file = tempRoster.Open();
  // Stamina becomes 90 in the file while the refused 300 is being typed.
  ChangingTerminal terminal("300\n7\n", 3, [&] {
    std::fstream out(tempRoster.path(), std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(382 + 45);
    out.put('\x5A');
  });
  {
    console::Console console(terminal);
    editor::Session session{console, file, 3, store::LoadPlayerRecord(file, 3), {}};
    EXPECT_EQ(editor::SelectItem(31, session), editor::ItemOutcome::kWritten);
  }
  file.Close();
  EXPECT_EQ(terminal.output(), EditorPrompt(31, "50") + EditorPrompt(31, "90"));
  EXPECT_EQ(tempRoster.ByteAt(382 + 45), 7);
}

TEST(RatingEditors, ANumberAfterTheItemNumberOnTheSheetsLineIsTakenAtOnce) {
  support::TempRoster tempRoster(Fixture());
  const support::ProgramRun run =
      support::RunProgramWithInput(tempRoster.path(), "\n3\n31 200\n0\n0\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Differences(tempRoster.Bytes(), Patched(Fixture(), 382 + 45, "\xC8")), "");
  const std::string& screen = run.screen;
  EXPECT_NE(screen.find(support::kSheetPrompt + EditorPrompt(31, "50")), std::string::npos);
  EXPECT_EQ(Count(screen, EditorPromptHead(31)), 1);
}

}  // namespace
