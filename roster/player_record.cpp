#include "roster/player_record.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace roster {
namespace {

// One record's bytes as the field reads see them: past count, -1.
class RecordBytes {
 public:
  RecordBytes(const unsigned char* bytes, int count) : bytes_(bytes), count_(count) {}

  int Word(Field field) const { return RecordWord(bytes_, count_, field.offset); }
  int Byte(Field field) const { return RecordByte(bytes_, count_, field.offset); }
  std::string Text(const TextField& field) const { return ShownTextField(bytes_, count_, field); }

 private:
  const unsigned char* bytes_;
  int count_;
};

}  // namespace

int RecordByte(const unsigned char* record, int count, int offset) {
  return offset >= 0 && offset < count ? record[offset] : -1;
}

int RecordWord(const unsigned char* record, int count, int offset) {
  const int value =
      (RecordByte(record, count, offset + 1) * 256) | (RecordByte(record, count, offset) & 0xFF);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

int RecordField(const unsigned char* record, int count, Field field) {
  assert(field.width == 1 || field.width == 2);
  return field.width == 1 ? RecordByte(record, count, field.offset)
                          : RecordWord(record, count, field.offset);
}

FieldWrite EncodeField(Field field, int value) {
  assert(field.width == 1 || field.width == 2);
  FieldWrite write{field.offset, std::string(1, static_cast<char>(value & 0xFF))};
  if (field.width == 2) {
    write.bytes.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  return write;
}

FieldWrite EncodePaddedText(int offset, int capacity, std::string_view text) {
  assert(text.size() < static_cast<std::size_t>(capacity));
  FieldWrite write{offset, std::string(text.substr(0, static_cast<std::size_t>(capacity)))};
  write.bytes.resize(static_cast<std::size_t>(capacity), '\0');
  return write;
}

FieldWrite EncodeTerminatedText(int offset, std::string_view text) {
  FieldWrite write{offset, std::string(text)};
  write.bytes.push_back('\0');
  return write;
}

void ApplyWrite(unsigned char* record, const FieldWrite& write) {
  assert(write.offset >= 0 && write.offset + write.bytes.size() <= kRecordSize);
  std::memcpy(record + write.offset, write.bytes.data(), write.bytes.size());
}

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
  record.weightPounds = in.Byte(layout::weightCode) + kWeightOffset;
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
