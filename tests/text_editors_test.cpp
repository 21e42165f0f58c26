#include "editor/text_editors.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/console.h"
#include "console/memory_terminal.h"
#include "editor/session.h"
#include "sheet/player_sheet.h"
#include "store/roster_file.h"
#include "tests/support/editor_prompts.h"
#include "tests/support/editor_run.h"
#include "tests/support/temp_roster.h"

namespace {

using editor::EditOutcome;
using editor::ItemOutcome;
using support::Clear;
using support::EditRun;
using support::RunItem;
using support::TempRoster;

// Fourteen records of non-zero filler, so a stray write shows anywhere, with
// the texts of record 3 (bytes 382 to 572) set by hand.
std::string KnownRoster() {
  std::string bytes(14 * 191, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The remainder is 0 to 250, so the filler runs from 1 to 251 and a stray NUL stands out: byte
    // 0 is 12, byte 1 is 49. The pattern repeats after 251 bytes, not 191, so neighbouring records
    // differ.
    bytes[i] = static_cast<char>((i * 37 + 11) % 251 + 1);
  }
  // Record 3 begins at 2 * 191 = 382, so the last name is 72 bytes in. Each replacement is as long
  // as the range it replaces, here 5 + 15 = 20; another length would shift everything behind it.
  bytes.replace(454, 20, std::string("Jones").append(15, '\0'));         // last name
  bytes.replace(474, 20, std::string("Michael").append(13, '\0'));       // first name
  bytes.replace(494, 21, std::string("His Airness").append(10, '\0'));   // nickname
  bytes.replace(521, 9, std::string("12/25/70", 9));                     // birth date and its NUL
  bytes.replace(530, 24, std::string("Brooklyn, NY").append(12, '\0'));  // birthplace
  return bytes;
}

TEST(TextEditors, ClearTheScreenShowTheFieldAsTheFileHoldsItAndPrompt) {
  struct Row {
    int item;
    const char* value;  // as the file holds it
  };
  // The items do not follow the file's order: item 1 is the first name at 474, item 2 the last
  // name at 454.
  constexpr Row kRows[] = {
      {1, "Michael"}, {2, "Jones"}, {3, "His Airness"}, {4, "12/25/70"}, {5, "Brooklyn, NY"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.item);
    const EditRun run = RunItem(KnownRoster(), row.item, "x\n");
    EXPECT_EQ(run.outcome, ItemOutcome::kWritten);
    EXPECT_EQ(run.screen, Clear() + support::EditorPrompt(row.item, row.value));
  }
}

TEST(TextEditors, ShowTheCurrentTextAtItsReadWidthWithControlBytesReplaced) {
  std::string bytes = KnownRoster();
  bytes.replace(454, 20, "ABCDEFGHIJKLMNOPQRST");      // no NUL: 18 shown
  bytes.replace(474, 20, "Mi\x1b[2Jke\0", 9);          // an escape byte from the file
  bytes.replace(494, 21, "abcdefghijklmnopqrstu");     // no NUL: 20 shown
  bytes.replace(521, 9, "12/25/70X");                  // no NUL: the birthplace's first byte too
  bytes.replace(530, 24, "Brooklyn Heights, New Yo");  // no NUL: 23 shown
  struct Row {
    int item;
    const char* shown;
  };
  // Item 1's escape byte comes out as a question mark, so a terminal prints [2J as text instead of
  // clearing the screen.
  constexpr Row kRows[] = {
      {1, "Mi?[2Jke"},   {2, "ABCDEFGHIJKLMNOPQR"},      {3, "abcdefghijklmnopqrst"},
      {4, "12/25/70XB"}, {5, "Brooklyn Heights, New Y"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.item);
    const EditRun run = RunItem(bytes, row.item, "");
    EXPECT_NE(run.screen.find(Clear() + support::EditorPrompt(row.item, row.shown)),
              std::string::npos);
  }
}

TEST(TextEditors, ShowOfAFieldCutByTheEndOfTheFileOnlyWhatItHoldsAndWriteNothing) {
  struct Row {
    int item;
    std::size_t fileSize;
    const char* shown;
  };
  // What is left of each field is the file size less the field's offset: 476 - 474 gives two
  // bytes, 526 - 521 five, 494 - 494 none.
  constexpr Row kRows[] = {
      {1, 476, "Mi"},  // two bytes of "Michael"
      {4, 526, "12/25"},
      {3, 494, ""},  // the file ends where the field begins
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.item << " in " << row.fileSize << " bytes");
    const std::string file = KnownRoster().substr(0, row.fileSize);
    const EditRun run = RunItem(file, KnownRoster(), row.item, "01/02/70\n");
    EXPECT_EQ(run.outcome, ItemOutcome::kWritten);
    EXPECT_NE(run.screen.find(Clear() + support::EditorPrompt(row.item, row.shown)),
              std::string::npos);
    EXPECT_EQ(run.bytes, file);  // every write would reach past the end: none is made
  }
}

TEST(TextEditors, WriteTheWholeFieldOfANameOrPlaceTheTextCutToFitThenNuls) {
  struct Row {
    int item;
    const char* input;
    int fileOffset;    // of the field in record 3
    int capacity;      // bytes written
    const char* text;  // stored before the NULs
  };
  // One byte of the capacity is kept for a NUL, so 20 bytes take 19 characters: of the 26 letters
  // A to S stay. The nickname's 21 take 20, the birthplace's 24 take 23. An empty line clears the
  // field.
  constexpr Row kRows[] = {
      {1, "Bob\n", 474, 20, "Bob"},
      {1, "\n", 474, 20, ""},
      {1, "ABCDEFGHIJKLMNOPQRS\n", 474, 20, "ABCDEFGHIJKLMNOPQRS"},
      {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n", 474, 20, "ABCDEFGHIJKLMNOPQRS"},
      {1, "50% off %s\n", 474, 20, "50% off %s"},  // typed text is never a format
      {1, "Al\r\n", 474, 20, "Al"},
      {1, "Ann", 474, 20, "Ann"},  // a last line without its line end still counts
      {2, "Smith\n", 454, 20, "Smith"},
      {2, "Abcdefghijklmnopqrstuvwxyz0123\n", 454, 20, "Abcdefghijklmnopqrs"},
      {3, "\n", 494, 21, ""},
      {3, "Tiny\n", 494, 21, "Tiny"},
      {3, "abcdefghijklmnopqrst\n", 494, 21, "abcdefghijklmnopqrst"},
      {3, "abcdefghijklmnopqrstuvwxyz\n", 494, 21, "abcdefghijklmnopqrst"},
      {5, "Harbor City, MN\n", 530, 24, "Harbor City, MN"},
      {5, "\n", 530, 24, ""},
      {5, "Lakeshore Heights, Illi\n", 530, 24, "Lakeshore Heights, Illi"},
      {5, "Lakeshore Heights, Illinois, USA\n", 530, 24, "Lakeshore Heights, Illi"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.item << " " << testing::PrintToString(row.input));
    const EditRun run = RunItem(KnownRoster(), row.item, row.input);
    EXPECT_EQ(run.outcome, ItemOutcome::kWritten);
    std::string expected = KnownRoster();
    const std::string text = row.text;
    // "Bob" becomes 3 letters and 17 NULs, so a leftover of the longer "Michael" would fail.
    expected.replace(row.fileOffset, row.capacity,
                     text + std::string(row.capacity - text.size(), '\0'));
    EXPECT_EQ(run.bytes, expected);  // the opaque ranges and every other field as they were
  }
}

TEST(TextEditors, WriteTheBirthDateAsItsTextAndOneNulAndKeepTheRestOfTheField) {
  struct Row {
    const char* input;
    const char* nineBytes;  // bytes 521 to 529 afterwards; the old ones are "12/25/70" and a NUL
  };
  // The literals are split after \0 because a digit right behind it would be read as part of the
  // same octal escape.
  constexpr Row kRows[] = {
      {"1/2/70\n",
       "1/2/70\0"
       "0"},  // the old date's last digit and NUL stay behind
      {"\n",
       "\0"
       "2/25/70"},
      {"12345678\n", "12345678"},
      {"01/02/1970\n", "01/02/19"},  // cut to 8 characters
      {"9%d\n",
       "9%d\0"
       "5/70"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(std::string(row.input)));
    const EditRun run = RunItem(KnownRoster(), 4, row.input);
    EXPECT_EQ(run.outcome, ItemOutcome::kWritten);
    std::string expected = KnownRoster();
    // The ninth byte is the literal's own closing NUL in every row. For 1/2/70 the new text and
    // its NUL cover seven bytes, then the old 0 and NUL follow.
    expected.replace(521, 9, std::string(row.nineBytes, 9));
    EXPECT_EQ(run.bytes, expected);  // the birthplace from 530 on included
  }
}

// No byte at all arrives here, unlike the empty line, which clears a name, or "Ann" without a line
// end, which is stored.
TEST(TextEditors, WriteNothingWhenInputEndsBeforeALine) {
  for (int item = 1; item <= 5; ++item) {
    SCOPED_TRACE(item);
    const EditRun run = RunItem(KnownRoster(), item, "");
    EXPECT_EQ(run.outcome, ItemOutcome::kInputEnded);
    EXPECT_EQ(run.bytes, KnownRoster());
  }
}

TEST(TextEditors, ThrowAwayWhatWasTypedAfterTheItemNumberOnTheSheet) {
  constexpr int kFieldOffset[] = {0, 474, 454, 494, 521, 530};  // in the file, by item
  for (int item = 1; item <= 5; ++item) {
    for (const bool newLineTyped : {true, false}) {
      SCOPED_TRACE(testing::Message() << item << (newLineTyped ? " and a new line" : " alone"));
      TempRoster roster(KnownRoster());
      store::RosterFile file = roster.Open();
      console::MemoryTerminal terminal(std::to_string(item) + " Wrong\n" +
                                       (newLineTyped ? "New\n" : ""));
      console::Console console(terminal);
      editor::Session session{console, file, 3, store::LoadPlayerRecord(file, 3), {}};
      const console::NumberEntry entry =
          sheet::ShowMainSheet(console, session.record, session.stats);
      ASSERT_EQ(entry.value, item);
      const std::optional<EditOutcome> outcome = editor::RunTextEditorForItem(item, session);
      if (newLineTyped) {
        EXPECT_EQ(outcome, EditOutcome::kWritten);
        EXPECT_EQ(roster.Bytes().substr(kFieldOffset[item], 4), std::string("New\0", 4));
      } else {
        EXPECT_EQ(outcome, EditOutcome::kInputEnded);
        EXPECT_EQ(roster.Bytes(), roster.original());
      }
    }
  }
}

TEST(RunTextEditorForItem, LeavesEveryOtherItemAlone) {
  for (int item : {0, 6, 22, 47, 48, -1, -32768, 32767}) {
    SCOPED_TRACE(item);
    TempRoster roster(KnownRoster());
    store::RosterFile file = roster.Open();
    console::MemoryTerminal terminal("New\n");
    std::optional<EditOutcome> outcome;
    {
      console::Console console(terminal);
      editor::Session session{console, file, 3, {}, {}};
      outcome = editor::RunTextEditorForItem(item, session);
    }
    EXPECT_FALSE(outcome.has_value());
    EXPECT_EQ(terminal.output(), "");
    EXPECT_EQ(terminal.bytesRead(), 0u);
    EXPECT_EQ(roster.Bytes(), roster.original());
  }
}

}  // namespace
