// The open roster file and the operations on its records. Every operation
// positions absolutely at (player - 1) * 191 + field offset, so reads and
// writes may follow each other in any order. Nothing is checked or reported
// once the file is open: a byte the file does not hold reads as -1, and a
// write that would reach past the end of the file writes nothing, so the file
// never changes length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "roster/player_layout.h"
#include "roster/player_record.h"

namespace roster {

class RosterFile {
 public:
  RosterFile(RosterFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  RosterFile& operator=(RosterFile&& other) noexcept;
  RosterFile(const RosterFile&) = delete;
  RosterFile& operator=(const RosterFile&) = delete;
  ~RosterFile() { Close(); }

  // Reads up to count bytes at offset; returns how many the file held there.
  int ReadAt(std::int64_t offset, unsigned char* buffer, int count) const;
  // Writes the bytes at offset in one write, only if the file already holds
  // every one of those positions.
  void WriteWithin(std::int64_t offset, std::string_view bytes);
  void Close();

 private:
  friend std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error);
  explicit RosterFile(int fd) : fd_(fd) {}
  int fd_;
};

// Opens an existing file for reading and writing; never creates one. On
// failure returns nothing and puts a sentence for the user into *error.
std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error);

// The file offset of record player (1 to 14).
std::int64_t RecordOffset(int player);

// Reads the whole record with one read.
PlayerRecord LoadPlayerRecord(const RosterFile& file, int player);

int ReadByteField(const RosterFile& file, int player, int offset);  // 0 to 255, or -1
int ReadWordField(const RosterFile& file, int player, int offset);  // signed 16-bit
std::string ReadTextField(const RosterFile& file, int player, int offset, int readWidth);

void WriteByteField(RosterFile& file, int player, int offset, int value);  // the low 8 bits
void WriteWordField(RosterFile& file, int player, int offset, int value);  // low byte first
// text must be shorter than capacity: it is followed by NULs up to capacity bytes.
void WritePaddedText(RosterFile& file, int player, int offset, int capacity, std::string_view text);
// Writes text and one NUL; the rest of the field keeps its bytes.
void WriteTerminatedText(RosterFile& file, int player, int offset, std::string_view text);

// The one- or two-byte operation that fits field.width, for tables of fields.
int ReadField(const RosterFile& file, int player, Field field);
void WriteField(RosterFile& file, int player, Field field, int value);

}  // namespace roster
