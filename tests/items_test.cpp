#include "roster/items.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/memory_terminal.h"
#include "editor/physical_editors.h"
#include "editor/rating_editors.h"
#include "editor/session.h"
#include "editor/stat_editors.h"
#include "editor/text_editors.h"
#include "store/roster_file.h"
#include "tests/support/editor_prompts.h"
#include "tests/support/editor_run.h"
#include "tests/support/temp_roster.h"

namespace {

using roster::FindItem;
using roster::Item;
using roster::ItemKind;
using namespace std::string_view_literals;

// Item numbers count from 1, so number n stands at kNames[n - 1]. Looking up by number and by name
// must give the same Item object, not merely equal ones, as the pointers are compared.
TEST(Items, AreTheFortySevenFieldsInItemOrderUnderTheirRecordNames) {
  constexpr const char* kNames[] = {
      "firstName",
      "lastName",
      "nickname",
      "birthDate",
      "birthPlace",
      "yearsPro",
      "gamesPlayed",
      "minutes",
      "fgAttempted",
      "fgMade",
      "threesAttempted",
      "threesMade",
      "ftAttempted",
      "ftMade",
      "offRebounds",
      "defRebounds",
      "assists",
      "personalFouls",
      "disqualifications",
      "steals",
      "blocks",
      "turnovers",
      "jerseyNumber",
      "position",
      "heightInches",
      "weightPounds",
      "collegeId",
      "head",
      "skinColor",
      "hand",
      "stamina",
      "fieldGoalShooting",
      "threePointShooting",
      "freeThrowShooting",
      "dunking",
      "stealing",
      "blocking",
      "offensiveRebounding",
      "defensiveRebounding",
      "ballhandling",
      "offensiveAwareness",
      "defensiveAwareness",
      "speed",
      "quickness",
      "jumping",
      "dribbling",
      "strength",
  };
  ASSERT_EQ(roster::Items().size(), std::size(kNames));
  for (int number = 1; number <= 47; ++number) {
    SCOPED_TRACE(number);
    const Item* item = FindItem(number);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->number, number);
    EXPECT_STREQ(item->name, kNames[number - 1]);
    EXPECT_EQ(FindItem(kNames[number - 1]), item);
  }
  // The numbers just outside the range, and a negative one, must give null rather than an element
  // beside the table.
  for (const int number : {0, 48, -1}) {
    EXPECT_EQ(FindItem(number), nullptr) << number;
  }
  // A name matches only whole and in its exact case: weightPounds is found, but neither a part of
  // it nor a capitalised form.
  EXPECT_EQ(FindItem("weight"), nullptr);
  EXPECT_EQ(FindItem("WeightPounds"), nullptr);
}

// The offsets are the layout of the roster file, so a wrong one would make an editor overwrite a
// neighbouring field. A text's longest entry is one less than its capacity, which leaves room for
// a closing NUL.
TEST(Items, PlaceEachFieldAtItsOffsetWithItsWidthKindAndLimit) {
  struct Row {
    int number;
    const char* label;
    ItemKind kind;
    int offset;
    int width;    // bytes a number takes, or a text's capacity
    int longest;  // texts only
    std::optional<int> limit;
  };
  constexpr Row kRows[] = {
      {1, "FIRST NAME", ItemKind::kPaddedText, 92, 20, 19, std::nullopt},
      {2, "LAST NAME", ItemKind::kPaddedText, 72, 20, 19, std::nullopt},
      {3, "NICKNAME", ItemKind::kPaddedText, 112, 21, 20, std::nullopt},
      {4, "BIRTHDATE", ItemKind::kTerminatedText, 139, 9, 8, std::nullopt},
      {5, "BIRTHPLACE", ItemKind::kPaddedText, 148, 24, 23, std::nullopt},
      {6, "YEARS PRO", ItemKind::kByte, 36, 1, 0, 255},
      {8, "MIN", ItemKind::kWord, 26, 2, 0, 9999},
      {9, "FGA", ItemKind::kWord, 0, 2, 0, 60000},
      {10, "FGM", ItemKind::kWord, 2, 2, 0, 120},  // 1 x fgAttempted as loaded
      {17, "AST", ItemKind::kWord, 16, 2, 0, 50000},
      {18, "PF", ItemKind::kWord, 18, 2, 0, 492},  // 6 x gamesPlayed as loaded
      {19, "DQ", ItemKind::kByte, 31, 1, 0, 82},
      {21, "BLK", ItemKind::kWord, 12, 2, 0, 50000},
      {23, "JERSEY#", ItemKind::kByte, 32, 1, 0, 255},
      {24, "POS", ItemKind::kCode, 33, 1, 0, 4},
      {25, "HEIGHT", ItemKind::kHeight, 34, 1, 0, 255},
      {26, "WEIGHT", ItemKind::kWeight, 35, 1, 0, 255},
      {27, "COLLEGE", ItemKind::kWord, 37, 2, 0, std::nullopt},
      {29, "SKIN", ItemKind::kCode, 39, 1, 0, 3},
      {30, "HAND", ItemKind::kCode, 41, 1, 0, 1},
      {31, "Stamina", ItemKind::kByte, 45, 1, 0, 255},
      {47, "Strength", ItemKind::kByte, 61, 1, 0, 255},
  };
  // Two limits depend on the player's other values as loaded: field goals made may reach the 120
  // attempted, and personal fouls 6 x 82 = 492. The other limits in the table are fixed numbers,
  // or absent as for the college.
  roster::PlayerRecord asLoaded;
  asLoaded.fgAttempted = 120;
  asLoaded.gamesPlayed = 82;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.number);
    const Item& item = *FindItem(row.number);
    EXPECT_STREQ(item.label, row.label);
    EXPECT_EQ(item.kind, row.kind);
    // A text is described by item.text and a number by item.field, so only the member that fits
    // the kind is compared. The limit of the text rows is not looked at here.
    if (roster::IsText(item)) {
      EXPECT_EQ(item.text.offset, row.offset);
      EXPECT_EQ(item.text.capacity, row.width);
      EXPECT_EQ(item.longest, row.longest);
    } else {
      EXPECT_EQ(item.field.offset, row.offset);
      EXPECT_EQ(item.field.width, row.width);
      EXPECT_EQ(roster::EntryLimit(item, asLoaded), row.limit);
    }
  }
  // Texts are bounded by their length instead, so asking for a numeric limit gives none.
  EXPECT_EQ(roster::EntryLimit(*FindItem(1), asLoaded), std::nullopt);
}

// The stored code is the index into the words, so their order is part of the file format: position
// 2 is SF. The highest code each item accepts (4, 3 and 1) is the index of its last word.
TEST(Items, CodesNameTheWordsTheSheetShows) {
  const auto words = [](int number) {
    const std::span<const char* const> span = FindItem(number)->words;
    return std::vector<std::string>(span.begin(), span.end());
  };
  EXPECT_EQ(words(24), (std::vector<std::string>{"C", "PF", "SF", "SG", "PG"}));
  EXPECT_EQ(words(29), (std::vector<std::string>{"Brown", "Black", "Bright", "White"}));
  EXPECT_EQ(words(30), (std::vector<std::string>{"Right", "Left"}));
  EXPECT_TRUE(FindItem(23)->words.empty());
}

// Only the upper side is limited; a negative entry passes and is stored as its two's complement
// low bits. So -300 years is 0xFED4, of which the one-byte field keeps 0xD4. The weight is tested
// after 100 is taken off: 355 becomes 255 and fits, while 356 becomes 256 and is refused.
TEST(NumberEntryWrite, AcceptsUpToTheLimitAndStoresTheLowBits) {
  struct Row {
    int number;
    std::int32_t entry;
    const char* bytes;  // stored at offset; nullptr: refused
    int offset;
  };
  constexpr Row kRows[] = {
      {9, 60000, "\x60\xEA", 0},   {9, 60001, nullptr, 0},
      {9, 70000, nullptr, 0},  // the whole entry is tested, not its low 16 bits (4464)
      {9, -1, "\xFF\xFF", 0},      {10, 120, "\x78\x00", 2},
      {10, 121, nullptr, 2},       {6, -300, "\xD4", 36},
      {23, 65791, nullptr, 32},  // clamped to 32767, not taken as its low bits (255)
      {23, -65536, "\x00", 32},  // clamped to -32768
      {24, 5, nullptr, 33},        {25, 90, "\x5A", 34},  // 7 feet 6, as inches
      {26, 355, "\xFF", 35},       {26, 356, nullptr, 35},
      {26, 0, "\x9C", 35},         {26, -32669, nullptr, 35},  // less 100 wraps to 32767
      {27, 70000, "\xFF\x7F", 37}, {27, -70000, "\x00\x80", 37},
      {30, 2, nullptr, 41},        {47, 255, "\xFF", 61},
      {47, 256, nullptr, 61},
  };
  // Gives field goals made its limit of 120, on which the rows for item 10 with 120 and 121 rest.
  roster::PlayerRecord asLoaded;
  asLoaded.fgAttempted = 120;
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "item " << row.number << ", entry " << row.entry);
    const std::optional<roster::FieldWrite> write =
        roster::NumberEntryWrite(*FindItem(row.number), asLoaded, row.entry);
    // A refused entry yields no write at all, so a caller has nothing it could store by mistake.
    if (row.bytes == nullptr) {
      EXPECT_FALSE(write.has_value());
      continue;
    }
    ASSERT_TRUE(write.has_value());
    EXPECT_EQ(write->offset, row.offset);
    // The length is taken from the field's width because the expected bytes may hold a NUL, as in
    // 120 stored low byte first as 78 00; a plain C string would end there.
    EXPECT_EQ(write->bytes, std::string(row.bytes, FindItem(row.number)->field.width));
  }
}

// A padded text fills its whole capacity, so nothing of a longer old name stays behind: Bob is
// followed by 17 NULs to make 20 bytes. The birth date is written with a single NUL and leaves the
// rest of its field alone. Entries that are too long are cut to the longest length, 20 letters for
// the nickname and 8 characters for the date.
TEST(TextEntryWrite, PadsNamesAndPlacesAndEndsTheBirthDateWithOneNul) {
  struct Row {
    int number;
    const char* text;
    int offset;
    std::string_view bytes;
  };
  const Row kRows[] = {
      {1, "Bob", 92, "Bob\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"sv},
      {3, "abcdefghijklmnopqrstuvwxyz", 112, "abcdefghijklmnopqrst\0"sv},
      {4, "1/2/70", 139, "1/2/70\0"sv},
      {4, "01/02/1970", 139, "01/02/19\0"sv},
      {5, "", 148, std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.number);
    const roster::FieldWrite write = roster::TextEntryWrite(*FindItem(row.number), row.text);
    EXPECT_EQ(write.offset, row.offset);
    EXPECT_EQ(write.bytes, row.bytes);
  }
}

// The reading side of the same table. The length passed in is how many bytes of the record exist,
// and nothing at or beyond it may be read.
TEST(ItemValue, ShowsTheWeightInPoundsAndTextsUpToTheirFirstNul) {
  std::string record(191, '\0');
  // The weight is stored less 100, so 0x73 = 115 reads as 215 pounds. The college is two bytes,
  // low byte first: 0x012C = 300.
  record[35] = '\x73';
  record[37] = '\x2C';
  record[38] = '\x01';
  record.replace(92, 20, "ABCDEFGHIJKLMNOPQRST");  // no NUL: all 20 bytes of the field
  record.replace(139, 9, "12/25/70\0", 9);
  const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
  EXPECT_EQ(roster::ItemValue(*FindItem(26), bytes, 191), 215);
  EXPECT_EQ(roster::ItemValue(*FindItem(27), bytes, 191), 300);
  // Strength lies at offset 61, and a length of 61 ends at offset 60, so its byte is just missing.
  EXPECT_EQ(roster::ItemValue(*FindItem(47), bytes, 61), -1);  // past the end of a short file
  EXPECT_EQ(roster::ItemTextBytes(*FindItem(1), bytes, 191), "ABCDEFGHIJKLMNOPQRST");
  // The name starts at offset 92, so 95 bytes hold only its first three letters.
  EXPECT_EQ(roster::ItemTextBytes(*FindItem(1), bytes, 95), "ABC");
  EXPECT_EQ(roster::ItemTextBytes(*FindItem(4), bytes, 191), "12/25/70");
}

// The editor families that take item, each offered it over the same file with
// no input, so that an editor that takes it asks once and ends.
std::vector<std::string> FamiliesTaking(int item) {
  using Run = std::optional<editor::EditOutcome> (*)(int, editor::Session&);
  struct Family {
    const char* name;
    Run run;
  };
  constexpr Family kFamilies[] = {
      {"text", editor::RunTextEditorForItem},
      {"statistics", editor::RunStatEditorForItem},
      {"physical", editor::RunPhysicalEditorForItem},
      {"ratings", editor::RunRatingEditorForItem},
  };
  support::TempRoster roster(support::PatternRoster());
  store::RosterFile file = roster.Open();
  std::vector<std::string> taking;
  for (const Family& family : kFamilies) {
    console::MemoryTerminal terminal("");
    console::Console console(terminal);
    editor::Session session{console, file, 3, store::LoadPlayerRecord(file, 3), {}};
    if (family.run(item, session)) {
      taking.push_back(family.name);
    }
  }
  return taking;
}

// The whole list is compared, so an item claimed by two families fails just as one claimed by none
// does.
TEST(EditorFamilies, EachItemHasExactlyOneEditorAndOtherNumbersNone) {
  struct Range {
    int first;
    int last;
    const char* family;
  };
  constexpr Range kRanges[] = {
      {1, 5, "text"}, {6, 22, "statistics"}, {23, 30, "physical"}, {31, 47, "ratings"}};
  for (const Range& range : kRanges) {
    for (int item = range.first; item <= range.last; ++item) {
      EXPECT_EQ(FamiliesTaking(item), std::vector<std::string>{range.family}) << "item " << item;
    }
  }
  for (const int item : {0, 48, -1}) {
    EXPECT_EQ(FamiliesTaking(item), std::vector<std::string>{}) << "item " << item;
  }
}

// Every prompt, current-value line and inches prompt is a format held in a
// table, which the compiler does not check: each is printed here once.
TEST(EditorFamilies, PrintEveryPromptOfTheirTablesWithItsValue) {
  // The inches default to an empty string, which marks the rows without a second question. Only
  // the height asks twice, and it needs a typed line of feet before its inches prompt appears.
  struct Row {
    int item;
    const char* input;
    const char* value;        // that the prompt offers
    const char* inches = "";  // that the inches prompt offers, after the feet
  };
  constexpr Row kRows[] = {
      {1, "", "Abel"}, {2, "", "Quist"}, {3, "", "Ace"},  {4, "", "1/2/70"}, {5, "", "Nome"},
      {6, "", "7"},    {7, "", "82"},    {8, "", "2000"}, {9, "", "120"},    {10, "", "60"},
      {11, "", "40"},  {12, "", "10"},   {13, "", "90"},  {14, "", "70"},    {15, "", "150"},
      {16, "", "400"}, {17, "", "300"},  {18, "", "200"}, {19, "", "3"},     {20, "", "80"},
      {21, "", "25"},  {22, "", "110"},  {23, "", "33"},  {24, "", "2"},     {25, "7\n", "6", "7"},
      {26, "", "215"}, {27, "", "300"},  {28, "", "12"},  {29, "", "1"},     {30, "", "1"},
      {31, "", "50"},  {32, "", "51"},   {33, "", "52"},  {34, "", "53"},    {35, "", "54"},
      {36, "", "55"},  {37, "", "56"},   {38, "", "57"},  {39, "", "58"},    {40, "", "59"},
      {41, "", "60"},  {42, "", "61"},   {43, "", "62"},  {44, "", "63"},    {45, "", "64"},
      {46, "", "65"},  {47, "", "66"},
  };
  // Record 3 of a byte pattern, with a value of its own in every field.
  std::string file = support::AbelQuistRoster();
  support::PutInRecord3(
      file, 0, "\x78\x00\x3C\x00\x28\x00\x0A\x00\x5A\x00\x46\x00"sv);  // 120 60 40 10 90 70
  // Two-byte values, low byte first: 25 blocks, 150 offensive rebounds, 300 assists, 200 fouls, 80
  // steals, 400 defensive rebounds, 110 turnovers and 2000 minutes.
  support::PutInRecord3(file, 12,
                        "\x19\x00\x96\x00\x2C\x01\xC8\x00\x50\x00\x90\x01\x6E\x00\xD0\x07"sv);
  // The prompts show two of these bytes converted: 79 inches as 6 feet 7, and 115 as 215 pounds.
  support::PutInRecord3(
      file, 30,
      "\x52\x03\x21\x02\x4F\x73\x07\x2C\x01\x01\x0C\x01"sv);  // 82 3 33 2 79 115 7 300 ...
  // The seventeen ratings lie side by side from offset 45, in item order, and record 3 starts at
  // 382 = 2 x 191. Item 31 gets 50 and item 47 gets 66, so a prompt that reads a neighbour shows a
  // wrong number.
  for (int k = 0; k < 17; ++k) {
    file[static_cast<std::size_t>(382 + 45 + k)] = static_cast<char>(50 + k);
  }
  // The NUL ends each text early, so that the pattern bytes left behind it in the field do not
  // show in the prompt.
  support::PutInRecord3(file, 112, "Ace\0"sv);
  support::PutInRecord3(file, 139, "1/2/70\0"sv);
  support::PutInRecord3(file, 148, "Nome\0"sv);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.item);
    const std::string ending = support::EditorPrompt(row.item, row.value) +
                               (*row.inches ? support::InchesPrompt(row.inches) : "");
    const support::EditRun run = support::RunItem(file, row.item, row.input);
    // The input runs out at the last prompt, so that prompt must be the end of the screen, and it
    // must have been printed just once.
    EXPECT_EQ(run.outcome, editor::ItemOutcome::kInputEnded);
    EXPECT_TRUE(run.screen.ends_with(ending)) << run.screen;
    EXPECT_EQ(support::Count(run.screen, ending), 1);
  }
}

}  // namespace
