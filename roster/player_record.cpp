/*
 * Converts between the raw bytes of a record and its values. Number reads pass through RecordByte,
 * which checks the bytes actually read; DecodePlayerRecord walks the item table to fill a whole
 * PlayerRecord. In the other direction the Encode functions build a FieldWrite, and ApplyWrite
 * copies it into a record.
 */
#include "roster/player_record.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "roster/items.h"

namespace roster {
int RecordByte(const unsigned char* record, int count, int offset) {
  return offset >= 0 && offset < count ? record[offset] : -1;
}

// Bytes 0x3A 0x03 give 3 * 256 + 58 = 826. When only the second byte is missing, its -1 fills the
// high half, so a first byte of 0x10 gives -240.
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

// 826 becomes 0x3A 0x03 in a two-byte field, the order RecordWord reads.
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
  // The padding overwrites what a longer earlier text left behind; an empty text clears the whole
  // field.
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
  // With 100 bytes read, the first name at offset 92 has 8 left, so 8 are shown instead of 18.
  const int available = count - field.offset;
  if (available <= 0) {
    return {};
  }
  return ShownText(record + field.offset,
                   available < field.readWidth ? available : field.readWidth);
}

PlayerRecord DecodePlayerRecord(const unsigned char* bytes, int count) {
  PlayerRecord record;
  for (const Item& item : Items()) {
    if (IsText(item)) {
      record.*item.loadedText = ShownTextField(bytes, count, item.text);
    } else if (item.kind == ItemKind::kHeight) {
      // Counted down in twelves, so a missing byte (-1) gives 0 feet and -1 inches.
      int inches = ItemValue(item, bytes, count);
      int feet = 0;
      // 79 inches become 6 feet and 7 inches.
      while (inches >= 12) {
        ++feet;
        inches -= 12;
      }
      record.heightFeet = feet;
      record.heightRestInches = inches;
    } else {
      // The height must be handled before this branch, because its loaded member is null.
      record.*item.loaded = ItemValue(item, bytes, count);
    }
  }
  return record;
}

}  // namespace roster
