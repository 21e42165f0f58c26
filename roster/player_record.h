// A player record as loaded from the file. Two-byte fields hold their signed
// 16-bit value, one-byte fields 0 to 255; a byte past the end of a short file
// loads as -1. Texts are cut at their first NUL, at most their read width
// long, with every control byte shown as "?".
#pragma once

#include <string>
#include <string_view>

#include "roster/player_layout.h"

namespace roster {

struct PlayerRecord {
  int fgAttempted = 0;
  int fgMade = 0;
  int threesAttempted = 0;
  int threesMade = 0;
  int ftAttempted = 0;
  int ftMade = 0;
  int blocks = 0;
  int offRebounds = 0;
  int assists = 0;
  int personalFouls = 0;
  int steals = 0;
  int defRebounds = 0;
  int turnovers = 0;
  int minutes = 0;
  int gamesPlayed = 0;
  int disqualifications = 0;
  int jerseyNumber = 0;
  int position = 0;
  int heightFeet = 0;        // heightInches split into whole feet...
  int heightRestInches = 0;  // ...and the inches left over
  int weightPounds = 0;      // the stored byte plus 100
  int yearsPro = 0;
  int collegeId = 0;
  int skinColor = 0;
  int head = 0;
  int hand = 0;
  int stamina = 0;
  int fieldGoalShooting = 0;
  int threePointShooting = 0;
  int freeThrowShooting = 0;
  int dunking = 0;
  int stealing = 0;
  int blocking = 0;
  int offensiveRebounding = 0;
  int defensiveRebounding = 0;
  int ballhandling = 0;
  int offensiveAwareness = 0;
  int defensiveAwareness = 0;
  int speed = 0;
  int quickness = 0;
  int jumping = 0;
  int dribbling = 0;
  int strength = 0;
  std::string lastName;
  std::string firstName;
  std::string nickname;
  std::string birthDate;
  std::string birthPlace;
};

// Bytes to put into a record at offset (from the record's start).
struct FieldWrite {
  int offset = 0;
  std::string bytes;
};

// One field of a record of which only count bytes (possibly none, or fewer
// than zero when the record starts past the end) were read; a byte past count
// reads as -1. A word is the second byte shifted left by 8, or-ed with the
// low 8 bits of the first, taken as a signed 16-bit value: both bytes missing
// give -1.
int RecordByte(const unsigned char* record, int count, int offset);
int RecordWord(const unsigned char* record, int count, int offset);
int RecordField(const unsigned char* record, int count, Field field);  // by field.width

// The bytes value takes in field: its low 8 bits, or its low 16 bits low byte
// first. The file writes and the demo roster writer both encode through this.
FieldWrite EncodeField(Field field, int value);
// Text followed by NULs up to capacity bytes; text must be shorter than capacity.
FieldWrite EncodePaddedText(int offset, int capacity, std::string_view text);
// Text and one NUL, nothing more.
FieldWrite EncodeTerminatedText(int offset, std::string_view text);
// Puts the bytes of write into a record of kRecordSize bytes.
void ApplyWrite(unsigned char* record, const FieldWrite& write);

// Decodes the bytes of one record; bytes past count read as -1, as from a
// file that ends inside the record.
PlayerRecord DecodePlayerRecord(const unsigned char* bytes, int count);

// The text shown for a text field: bytes up to the first NUL, every byte 0x01
// to 0x1F and 0x7F replaced by "?" so that a file cannot send control
// sequences to the terminal. The file itself keeps its bytes.
std::string ShownText(const unsigned char* bytes, int count);

// The shown text of field in a record of which only count bytes (possibly
// none, or fewer than zero when the record starts past the end) were read.
std::string ShownTextField(const unsigned char* record, int count, const TextField& field);

}  // namespace roster
