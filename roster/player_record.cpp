#include "roster/player_record.h"

#include <cstdint>

namespace roster {
namespace {

// One record's bytes as the field reads see them: past count, -1.
class RecordBytes {
 public:
  RecordBytes(const unsigned char* bytes, int count) : bytes_(bytes), count_(count) {}

  int Byte(int offset) const { return offset < count_ ? bytes_[offset] : -1; }
  // The second byte shifted left by 8, or-ed with the low 8 bits of the first,
  // taken as a signed 16-bit value: both bytes missing give -1.
  int Word(Field field) const {
    const int value = (Byte(field.offset + 1) * 256) | (Byte(field.offset) & 0xFF);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
  }
  int Byte(Field field) const { return Byte(field.offset); }
  std::string Text(const TextField& field) const { return ShownTextField(bytes_, count_, field); }

 private:
  const unsigned char* bytes_;
  int count_;
};

}  // namespace

std::string ShownText(const unsigned char* bytes, int count) {
  std::string text;
  for (int i = 0; i < count && bytes[i] != 0; ++i) {
    const unsigned char byte = bytes[i];
    text.push_back(byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte));
  }
  return text;
}

std::string ShownTextField(const unsigned char* record, int count, const TextField& field) {
  const int available = count - field.offset;
  if (available <= 0) {
    return {};
  }
  return ShownText(record + field.offset,
                   available < field.readWidth ? available : field.readWidth);
}

PlayerRecord DecodePlayerRecord(const unsigned char* bytes, int count) {
  const RecordBytes in(bytes, count);
  PlayerRecord record;
  record.fgAttempted = in.Word(layout::fgAttempted);
  record.fgMade = in.Word(layout::fgMade);
  record.threesAttempted = in.Word(layout::threesAttempted);
  record.threesMade = in.Word(layout::threesMade);
  record.ftAttempted = in.Word(layout::ftAttempted);
  record.ftMade = in.Word(layout::ftMade);
  record.blocks = in.Word(layout::blocks);
  record.offRebounds = in.Word(layout::offRebounds);
  record.assists = in.Word(layout::assists);
  record.personalFouls = in.Word(layout::personalFouls);
  record.steals = in.Word(layout::steals);
  record.defRebounds = in.Word(layout::defRebounds);
  record.turnovers = in.Word(layout::turnovers);
  record.minutes = in.Word(layout::minutes);
  record.gamesPlayed = in.Byte(layout::gamesPlayed);
  record.disqualifications = in.Byte(layout::disqualifications);
  record.jerseyNumber = in.Byte(layout::jerseyNumber);
  record.position = in.Byte(layout::position);
  // Counted down in twelves, so a missing byte (-1) gives 0 feet and -1 inches.
  int inches = in.Byte(layout::heightInches);
  int feet = 0;
  while (inches >= 12) {
    ++feet;
    inches -= 12;
  }
  record.heightFeet = feet;
  record.heightRestInches = inches;
  record.weightPounds = in.Byte(layout::weightCode) + 100;
  record.yearsPro = in.Byte(layout::yearsPro);
  record.collegeId = in.Word(layout::collegeId);
  record.skinColor = in.Byte(layout::skinColor);
  record.head = in.Byte(layout::head);
  record.hand = in.Byte(layout::hand);
  record.stamina = in.Byte(layout::stamina);
  record.fieldGoalShooting = in.Byte(layout::fieldGoalShooting);
  record.threePointShooting = in.Byte(layout::threePointShooting);
  record.freeThrowShooting = in.Byte(layout::freeThrowShooting);
  record.dunking = in.Byte(layout::dunking);
  record.stealing = in.Byte(layout::stealing);
  record.blocking = in.Byte(layout::blocking);
  record.offensiveRebounding = in.Byte(layout::offensiveRebounding);
  record.defensiveRebounding = in.Byte(layout::defensiveRebounding);
  record.ballhandling = in.Byte(layout::ballhandling);
  record.offensiveAwareness = in.Byte(layout::offensiveAwareness);
  record.defensiveAwareness = in.Byte(layout::defensiveAwareness);
  record.speed = in.Byte(layout::speed);
  record.quickness = in.Byte(layout::quickness);
  record.jumping = in.Byte(layout::jumping);
  record.dribbling = in.Byte(layout::dribbling);
  record.strength = in.Byte(layout::strength);
  record.lastName = in.Text(layout::lastName);
  record.firstName = in.Text(layout::firstName);
  record.nickname = in.Text(layout::nickname);
  record.birthDate = in.Text(layout::birthDate);
  record.birthPlace = in.Text(layout::birthPlace);
  return record;
}

}  // namespace roster
