#include "roster/roster_file.h"

#include <cassert>

namespace roster {

std::int64_t RecordCount(const RosterFile& file) {
  const std::int64_t length = file.Length();
  return length > 0 ? length / kRecordSize : 0;
}

std::int64_t RecordOffset(int player) {
  assert(player >= 1);
  return static_cast<std::int64_t>(player - 1) * kRecordSize;
}

PlayerRecord LoadPlayerRecord(const RosterFile& file, int player) {
  unsigned char bytes[kRecordSize];
  const int count = file.ReadAt(RecordOffset(player), bytes, kRecordSize);
  return DecodePlayerRecord(bytes, count);
}

int ReadByteField(const RosterFile& file, int player, int offset) {
  unsigned char byte = 0;
  return RecordByte(&byte, file.ReadAt(RecordOffset(player) + offset, &byte, 1), 0);
}

int ReadWordField(const RosterFile& file, int player, int offset) {
  unsigned char bytes[2];
  return RecordWord(bytes, file.ReadAt(RecordOffset(player) + offset, bytes, 2), 0);
}

std::string ReadTextField(const RosterFile& file, int player, int offset, int readWidth) {
  assert(readWidth > 0 && readWidth <= kRecordSize);
  unsigned char bytes[kRecordSize];
  const int count = file.ReadAt(RecordOffset(player) + offset, bytes, readWidth);
  return ShownText(bytes, count);
}

void WriteFieldBytes(RosterFile& file, int player, const FieldWrite& write) {
  file.WriteWithin(RecordOffset(player) + write.offset, write.bytes);
}

void WriteByteField(RosterFile& file, int player, int offset, int value) {
  WriteFieldBytes(file, player, EncodeField({offset, 1}, value));
}

void WriteWordField(RosterFile& file, int player, int offset, int value) {
  WriteFieldBytes(file, player, EncodeField({offset, 2}, value));
}

void WritePaddedText(RosterFile& file, int player, int offset, int capacity,
                     std::string_view text) {
  WriteFieldBytes(file, player, EncodePaddedText(offset, capacity, text));
}

void WriteTerminatedText(RosterFile& file, int player, int offset, std::string_view text) {
  WriteFieldBytes(file, player, EncodeTerminatedText(offset, text));
}

int ReadField(const RosterFile& file, int player, Field field) {
  assert(field.width == 1 || field.width == 2);
  return field.width == 1 ? ReadByteField(file, player, field.offset)
                          : ReadWordField(file, player, field.offset);
}

void WriteField(RosterFile& file, int player, Field field, int value) {
  WriteFieldBytes(file, player, EncodeField(field, value));
}

}  // namespace roster
