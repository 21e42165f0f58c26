#include "store/roster_file.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#endif
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "store/processors.h"
#include "tests/support/temp_roster.h"

namespace {

using roster::PlayerRecord;
using store::RosterFile;
using support::TempRoster;

// Fourteen records of 0xAA with record 3's fields set by hand.
std::string KnownRecords() {
  // The filler 0xAA is neither NUL nor 0xFF, so it cannot pass for an ended text or for a byte
  // missing from the file. As a signed word it reads as -21846.
  std::string bytes(14 * 191, '\xAA');
  // Offsets are relative to record 3. The replacement is as long as the value, so the file keeps
  // its 2674 bytes.
  auto put = [&](int offset, std::string_view value) {
    bytes.replace(382 + offset, value.size(), value);
  };
  put(0, "\xFF\xFF");                  // fgAttempted -1
  // The explicit length matters: a plain literal that starts with a NUL would become an empty
  // string_view and put nothing. The same holds for the weight byte below.
  put(2, std::string("\x00\x80", 2));  // fgMade -32768
  put(4, "\x10\x27");                  // threesAttempted 10000
  put(26, "\x2C\x01");                 // minutes 300
  put(30, "\x52");                     // gamesPlayed 82
  put(33, "\x04");                     // position 4
  put(34, "\x53");                     // height 83 = 6'11"
  put(35, std::string("\x00", 1));     // weight 100
  put(37, "\xFF\x7F");                 // collegeId 32767
  put(45, "\x0A");                     // stamina 10
  put(61, "\x63");                     // strength 99
  put(72, std::string("Jones\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 20));
  put(92, "ABCDEFGHIJKLMNOPQRST");  // no NUL in 20 bytes: 18 are shown
  // Just one NUL follows the name and the rest of the field stays 0xAA, so the shown text has to
  // stop at that NUL.
  put(112, std::string("Air\0", 4));
  put(139, "12/25/70X");  // nine bytes without a NUL: shows the next byte too
  put(148, std::string("Brooklyn\0", 9));
  return bytes;
}

TEST(RecordOffset, CountsRecordsOf191BytesFromOne) {
  EXPECT_EQ(store::RecordOffset(1), 0);
  EXPECT_EQ(store::RecordOffset(3), 382);
  EXPECT_EQ(store::RecordOffset(14), 2483);
}

TEST(LoadPlayerRecord, DecodesEveryKindOfField) {
  TempRoster roster(KnownRecords());
  RosterFile file = roster.Open();
  const PlayerRecord record = store::LoadPlayerRecord(file, 3);
  EXPECT_EQ(record.fgAttempted, -1);
  EXPECT_EQ(record.fgMade, -32768);
  EXPECT_EQ(record.threesAttempted, 10000);
  EXPECT_EQ(record.minutes, 300);
  EXPECT_EQ(record.threesMade, static_cast<short>(0xAAAA));
  EXPECT_EQ(record.gamesPlayed, 82);
  EXPECT_EQ(record.disqualifications, 0xAA);
  EXPECT_EQ(record.position, 4);
  EXPECT_EQ(record.heightFeet, 6);
  EXPECT_EQ(record.heightRestInches, 11);
  EXPECT_EQ(record.weightPounds, 100);
  EXPECT_EQ(record.collegeId, 32767);
  EXPECT_EQ(record.stamina, 10);
  EXPECT_EQ(record.fieldGoalShooting, 0xAA);
  EXPECT_EQ(record.strength, 99);
  EXPECT_EQ(record.lastName, "Jones");
  EXPECT_EQ(record.firstName, "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(record.nickname, "Air");
  EXPECT_EQ(record.birthDate, "12/25/70XB");
  EXPECT_EQ(record.birthPlace, "Brooklyn");
}

// Record 3 of fourteen records of 0xAA holds a value of its own in every
// field: each byte from offset 0 to 71 holds its offset plus 1, and every text
// fills its field without a NUL, so a field decoded from the wrong bytes, in
// the wrong order or at the wrong width shows.
std::string DistinctRecords() {
  std::string bytes(14 * 191, '\xAA');
  for (int offset = 0; offset < 72; ++offset) {
    bytes[static_cast<std::size_t>(382 + offset)] = static_cast<char>(offset + 1);
  }
  // The pieces add up to 119 bytes, from offset 72 to the end of the record. A piece of another
  // length would shift the fields after it, and a total other than 119 would leave part of the old
  // bytes or push record 4 along.
  bytes.replace(382 + 72, 119,
                "Lastname-ABCDEFGHIJK"      // 72, 20 bytes
                "Firstname-ABCDEFGHIJ"      // 92, 20 bytes
                "Nickname-ABCDEFGHIJKL"     // 112, 21 bytes
                "######"                    // 133 to 138 belong to the game
                "01/02/345"                 // 139, 9 bytes
                "Birthplace-ABCDEFGHIJKLM"  // 148, 24 bytes
                "###################");     // 172 to 190 belong to the game
  return bytes;
}

TEST(LoadPlayerRecord, DecodesEachFieldFromItsOwnBytes) {
  TempRoster roster(DistinctRecords());
  const PlayerRecord record = store::LoadPlayerRecord(roster.Open(), 3);
  struct Number {
    const char* name;
    int PlayerRecord::*member;
    int value;
  };
  // A word at offset n is the bytes n + 1 (low) and n + 2 (high).
  constexpr Number kNumbers[] = {
      {"fgAttempted", &PlayerRecord::fgAttempted, 2 * 256 + 1},
      {"fgMade", &PlayerRecord::fgMade, 4 * 256 + 3},
      {"threesAttempted", &PlayerRecord::threesAttempted, 6 * 256 + 5},
      {"threesMade", &PlayerRecord::threesMade, 8 * 256 + 7},
      {"ftAttempted", &PlayerRecord::ftAttempted, 10 * 256 + 9},
      {"ftMade", &PlayerRecord::ftMade, 12 * 256 + 11},
      {"blocks", &PlayerRecord::blocks, 14 * 256 + 13},
      {"offRebounds", &PlayerRecord::offRebounds, 16 * 256 + 15},
      {"assists", &PlayerRecord::assists, 18 * 256 + 17},
      {"personalFouls", &PlayerRecord::personalFouls, 20 * 256 + 19},
      {"steals", &PlayerRecord::steals, 22 * 256 + 21},
      {"defRebounds", &PlayerRecord::defRebounds, 24 * 256 + 23},
      {"turnovers", &PlayerRecord::turnovers, 26 * 256 + 25},
      {"minutes", &PlayerRecord::minutes, 28 * 256 + 27},
      {"gamesPlayed", &PlayerRecord::gamesPlayed, 31},
      {"disqualifications", &PlayerRecord::disqualifications, 32},
      {"jerseyNumber", &PlayerRecord::jerseyNumber, 33},
      {"position", &PlayerRecord::position, 34},
      {"heightFeet", &PlayerRecord::heightFeet, 2},  // 35 inches
      {"heightRestInches", &PlayerRecord::heightRestInches, 11},
      {"weightPounds", &PlayerRecord::weightPounds, 136},  // 36 + 100
      {"yearsPro", &PlayerRecord::yearsPro, 37},
      {"collegeId", &PlayerRecord::collegeId, 39 * 256 + 38},
      {"skinColor", &PlayerRecord::skinColor, 40},
      {"head", &PlayerRecord::head, 41},
      {"hand", &PlayerRecord::hand, 42},
      {"stamina", &PlayerRecord::stamina, 46},
      {"fieldGoalShooting", &PlayerRecord::fieldGoalShooting, 47},
      {"threePointShooting", &PlayerRecord::threePointShooting, 48},
      {"freeThrowShooting", &PlayerRecord::freeThrowShooting, 49},
      {"dunking", &PlayerRecord::dunking, 50},
      {"stealing", &PlayerRecord::stealing, 51},
      {"blocking", &PlayerRecord::blocking, 52},
      {"offensiveRebounding", &PlayerRecord::offensiveRebounding, 53},
      {"defensiveRebounding", &PlayerRecord::defensiveRebounding, 54},
      {"ballhandling", &PlayerRecord::ballhandling, 55},
      {"offensiveAwareness", &PlayerRecord::offensiveAwareness, 56},
      {"defensiveAwareness", &PlayerRecord::defensiveAwareness, 57},
      {"speed", &PlayerRecord::speed, 58},
      {"quickness", &PlayerRecord::quickness, 59},
      {"jumping", &PlayerRecord::jumping, 60},
      {"dribbling", &PlayerRecord::dribbling, 61},
      {"strength", &PlayerRecord::strength, 62},
  };
  for (const Number& number : kNumbers) {
    EXPECT_EQ(record.*number.member, number.value) << number.name;
  }
  EXPECT_EQ(record.lastName, "Lastname-ABCDEFGHI");         // 18 of 20
  EXPECT_EQ(record.firstName, "Firstname-ABCDEFGH");        // 18 of 20
  EXPECT_EQ(record.nickname, "Nickname-ABCDEFGHIJK");       // 20 of 21
  EXPECT_EQ(record.birthDate, "01/02/345B");                // 10: the birthplace's first byte too
  EXPECT_EQ(record.birthPlace, "Birthplace-ABCDEFGHIJKL");  // 23 of 24
}

// Height is split by 12, so 79 gives 6 feet 7 and 255 gives 21 feet 3. Weight is the byte plus
// 100, and the byte counts as unsigned: 255 gives 355, where a signed reading would give 99.
TEST(LoadPlayerRecord, SplitsTheHeightAndOffsetsTheWeight) {
  struct Row {
    int heightByte, feet, inches, weightByte, pounds;
  };
  constexpr Row kRows[] = {{0, 0, 0, 0, 100},
                           {11, 0, 11, 115, 215},
                           {72, 6, 0, 255, 355},
                           {79, 6, 7, 1, 101},
                           {255, 21, 3, 156, 256}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.heightByte);
    std::string bytes(191, '\0');
    bytes[34] = static_cast<char>(row.heightByte);
    bytes[35] = static_cast<char>(row.weightByte);
    // Decoding works on a plain buffer and its length, so these rows need no file.
    const PlayerRecord record =
        roster::DecodePlayerRecord(reinterpret_cast<const unsigned char*>(bytes.data()), 191);
    EXPECT_EQ(record.heightFeet, row.feet);
    EXPECT_EQ(record.heightRestInches, row.inches);
    EXPECT_EQ(record.weightPounds, row.pounds);
  }
}

TEST(LoadPlayerRecord, ReadsBytesPastTheEndOfAShortFileAsMinusOne) {
  // Record 2 is cut after its first byte of minutes and inside its first name.
  std::string bytes = KnownRecords().substr(382, 191);
  bytes = std::string(191, '\0') + bytes.substr(0, 27);
  TempRoster cutInWord(bytes);
  const PlayerRecord inWord = store::LoadPlayerRecord(cutInWord.Open(), 2);
  EXPECT_EQ(inWord.fgAttempted, -1);
  EXPECT_EQ(inWord.minutes, static_cast<short>(0xFF2C));  // high byte missing
  EXPECT_EQ(inWord.gamesPlayed, -1);
  EXPECT_EQ(inWord.heightFeet, 0);
  EXPECT_EQ(inWord.heightRestInches, -1);
  EXPECT_EQ(inWord.weightPounds, 99);
  EXPECT_EQ(inWord.collegeId, -1);
  EXPECT_EQ(inWord.strength, -1);
  EXPECT_EQ(inWord.lastName, "");

  TempRoster cutInName(std::string(191, '\0') + KnownRecords().substr(382, 100));
  const PlayerRecord inName = store::LoadPlayerRecord(cutInName.Open(), 2);
  EXPECT_EQ(inName.lastName, "Jones");
  EXPECT_EQ(inName.firstName, "ABCDEFGH");
  EXPECT_EQ(inName.birthPlace, "");
  EXPECT_EQ(inName.strength, 99);

  TempRoster empty(std::string{});
  const PlayerRecord none = store::LoadPlayerRecord(empty.Open(), 14);
  EXPECT_EQ(none.fgAttempted, -1);
  EXPECT_EQ(none.firstName, "");
}

TEST(ShownText, ReplacesControlBytesAndStopsAtTheFirstNul) {
  // The length 15 reaches past the NUL into "hidden", so the NUL and not the length must end the
  // text. ESC, BEL, DEL and the tab each become '?', which leaves "[2J" as harmless letters
  // instead of a terminal sequence, while the high byte 0xE9 passes unchanged.
  const std::string bytes("A\x1b[2J\x07\x7F\t\xE9z\0hidden", 15);
  EXPECT_EQ(roster::ShownText(reinterpret_cast<const unsigned char*>(bytes.data()), 15),
            "A?[2J???\xE9z");
}

TEST(FieldReads, ReadTheFileAsItIsNow) {
  TempRoster roster(KnownRecords());
  RosterFile file = roster.Open();
  EXPECT_EQ(store::ReadByteField(file, 3, 30), 82);
  EXPECT_EQ(store::ReadWordField(file, 3, 0), -1);
  EXPECT_EQ(store::ReadWordField(file, 3, 4), 10000);
  EXPECT_EQ(store::ReadTextField(file, 3, 92, 18), "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(store::ReadTextField(file, 3, 139, 10), "12/25/70XB");
  EXPECT_EQ(store::ReadField(file, 3, roster::layout::collegeId), 32767);
  // Record 14 ends at byte 2673, the end of this file.
  EXPECT_EQ(store::ReadByteField(file, 14, 190), 0xAA);
  roster.Rewrite(roster.Bytes().substr(0, 2673));  // drops offset 190 only
  EXPECT_EQ(store::ReadByteField(file, 14, 190), -1);
  EXPECT_EQ(store::ReadWordField(file, 14, 189), static_cast<short>(0xFFAA));
}

TEST(FieldReads, ShowOfATextCutByTheEndOfTheFileOnlyTheBytesItHolds) {
  // The file ends 8 bytes into record 3's first name. Each cut field is read
  // right after a whole one, whose bytes a read that shows more than the file
  // gave would show again.
  TempRoster roster(KnownRecords().substr(0, 382 + 100));
  RosterFile file = roster.Open();
  EXPECT_EQ(store::ReadTextField(file, 2, 92, 18), std::string(18, '\xAA'));
  EXPECT_EQ(store::ReadTextField(file, 3, 92, 18), "ABCDEFGH");
  EXPECT_EQ(store::ReadTextField(file, 2, 139, 10), std::string(10, '\xAA'));
  EXPECT_EQ(store::ReadTextField(file, 3, 139, 10), "");  // starts past the end
}

// Writes into record player of a fresh file, then checks that exactly the
// expected bytes changed.
void ExpectWrite(int player, const roster::FieldWrite& write, int firstChanged,
                 const std::string& expected) {
  TempRoster roster(KnownRecords());
  {
    RosterFile file = roster.Open();
    store::WriteFieldBytes(file, player, write);
  }
  std::string want = roster.original();
  want.replace(firstChanged, expected.size(), expected);
  const std::string got = roster.Bytes();
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(static_cast<unsigned char>(got[i]), static_cast<unsigned char>(want[i]))
        << "byte " << i;
  }
}

TEST(WriteFieldBytes, PutsTheLowEightBitsOfAByteFieldIntoThatByteOnly) {
  ExpectWrite(3, roster::EncodeField({31, 1}, 300), 382 + 31, "\x2C");
  ExpectWrite(3, roster::EncodeField({31, 1}, -2), 382 + 31, "\xFE");
  ExpectWrite(14, roster::EncodeField({61, 1}, 255), 2483 + 61, "\xFF");
}

TEST(WriteFieldBytes, PutsAWordLowByteFirstAndTouchesNothingElse) {
  ExpectWrite(3, roster::EncodeField({26, 2}, 300), 382 + 26, "\x2C\x01");
  ExpectWrite(1, roster::EncodeField({2, 2}, -2), 2, "\xFE\xFF");
  ExpectWrite(2, roster::EncodeField(roster::layout::collegeId, 60000), 191 + 37, "\x60\xEA");
}

TEST(WriteFieldBytes, PutsAPaddedTextOverTheWholeFieldWithNuls) {
  ExpectWrite(3, roster::EncodePaddedText(92, 20, "Bob"), 382 + 92, "Bob" + std::string(17, '\0'));
  ExpectWrite(14, roster::EncodePaddedText(148, 24, ""), 2483 + 148, std::string(24, '\0'));
}

TEST(WriteFieldBytes, PutsATerminatedTextAndOneNulAndKeepsTheRestOfTheField) {
  ExpectWrite(3, roster::EncodeTerminatedText(139, "1/2/70"), 382 + 139,
              std::string("1/2/70\0", 7));
  ExpectWrite(3, roster::EncodeTerminatedText(139, ""), 382 + 139, std::string(1, '\0'));
}

TEST(Writes, PastTheEndOfAShortFileWriteNothingAndNeverGrowIt) {
  // The file ends inside record 14's first name.
  const std::string shortFile = KnownRecords().substr(0, 2483 + 100);
  TempRoster roster(shortFile);
  {
    RosterFile file = roster.Open();
    // Each write would reach past the file's last byte, 2483 + 99.
    EXPECT_FALSE(store::WriteFieldBytes(file, 14, roster::EncodePaddedText(92, 20, "Bob")));
    EXPECT_FALSE(store::WriteFieldBytes(file, 14, roster::EncodeField({100, 1}, 7)));
    EXPECT_FALSE(store::WriteFieldBytes(file, 14, roster::EncodeField({99, 2}, 0x1234)));
    EXPECT_FALSE(store::WriteFieldBytes(file, 14, roster::EncodeTerminatedText(139, "1/2/70")));
  }
  EXPECT_EQ(roster.Bytes(), shortFile);
  {
    RosterFile file = roster.Open();
    // The last byte itself is inside.
    store::WriteFieldBytes(file, 14, roster::EncodeField({99, 1}, 7));
  }
  EXPECT_EQ(roster.ByteAt(2483 + 99), 7);
  EXPECT_EQ(roster.Bytes().size(), shortFile.size());
}

TEST(OpenRosterFile, RefusesWhatCannotBeOpenedForUpdateAndNeverCreates) {
  TempRoster roster(KnownRecords());
  std::string error;
  const std::string missing = roster.directory() + "/missing.dat";
  EXPECT_FALSE(store::OpenRosterFile(missing, &error).has_value());
  EXPECT_NE(error.find("missing.dat"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string directory = roster.directory() + "/folder.dat";
  std::filesystem::create_directory(directory);
  EXPECT_FALSE(store::OpenRosterFile(directory, &error).has_value());
}

TEST(Records, PastTheFourteenthReadAndWriteLikeAnyOther) {
  // Twenty records of 0x55; the last one's fields set by hand.
  std::string bytes(20 * 191, '\x55');
  bytes.replace(19 * 191 + 26, 2, "\x2C\x01");                            // minutes 300
  bytes.replace(19 * 191 + 92, 20, std::string("Zed").append(17, '\0'));  // first name
  TempRoster roster(bytes);
  {
    RosterFile file = roster.Open();
    EXPECT_EQ(store::RecordCount(file), 20);
    EXPECT_EQ(store::RecordOffset(20), 3629);
    const PlayerRecord last = store::LoadPlayerRecord(file, 20);
    EXPECT_EQ(last.minutes, 300);
    EXPECT_EQ(last.firstName, "Zed");
    EXPECT_EQ(store::LoadPlayerRecord(file, 15).minutes, 0x5555);
    store::WriteFieldBytes(file, 20, roster::EncodeField(roster::layout::weightCode, 115));
    store::WriteFieldBytes(file, 20, roster::EncodePaddedText(72, 20, "Oak"));
    // No record 21: nothing is written.
    store::WriteFieldBytes(file, 21, roster::EncodeField({0, 1}, 7));
  }
  std::string expected = bytes;
  expected[19 * 191 + 35] = '\x73';
  expected.replace(19 * 191 + 72, 20, std::string("Oak").append(17, '\0'));
  EXPECT_EQ(roster.Bytes(), expected);
}

TEST(RecordCount, CountsOnlyWholeRecords) {
  struct Row {
    std::size_t length;
    std::int64_t records;
  };
  constexpr Row kRows[] = {{0, 0},     {1, 0},     {190, 0},   {191, 1},  {192, 1},
                           {2673, 13}, {2674, 14}, {3819, 19}, {3820, 20}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.length);
    TempRoster roster(std::string(row.length, '\x01'));
    EXPECT_EQ(store::RecordCount(roster.Open()), row.records);
  }
}

TEST(EncodeField, TakesTheLowEightOrSixteenBitsLowByteFirst) {
  struct Row {
    roster::Field field;
    int value;
    std::string_view bytes;
  };
  using namespace std::string_view_literals;
  constexpr Row kRows[] = {
      {{31, 1}, 255, "\xFF"sv},       {{31, 1}, 256, "\x00"sv},
      {{31, 1}, -1, "\xFF"sv},        {{31, 1}, 0x1234, "\x34"sv},
      {{26, 2}, 300, "\x2C\x01"sv},   {{26, 2}, -2, "\xFE\xFF"sv},
      {{26, 2}, 70000, "\x70\x11"sv}, {{26, 2}, -32768, "\x00\x80"sv},
      {{26, 2}, 65536, "\x00\x00"sv},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message()
                 << row.field.offset << "/" << row.field.width << " " << row.value);
    const roster::FieldWrite write = roster::EncodeField(row.field, row.value);
    EXPECT_EQ(write.offset, row.field.offset);
    EXPECT_EQ(write.bytes, row.bytes);
  }
}

#ifndef _WIN32
// The workers that read the whole file are as many as the processors the
// process may use (taskset -c 0,1 gives two), not as many as the machine has.
TEST(UsableProcessors, FollowTheAffinityMask) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  int first = 0;
  while (!CPU_ISSET(first, &all)) {
    ++first;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const unsigned onOne = store::UsableProcessors();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(onOne, 1u);
  EXPECT_EQ(store::UsableProcessors(), static_cast<unsigned>(CPU_COUNT(&all)));
}
#endif

}  // namespace
