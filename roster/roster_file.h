// The open roster file and the operations on its records, for any record
// the file holds. Every operation
// positions absolutely at (player - 1) * 191 + field offset, so reads and
// writes may follow each other in any order. Nothing is checked or reported
// once the file is open: a byte the file does not hold reads as -1, and a
// write that would reach past the end of the file writes nothing, so the file
// never changes length.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "roster/player_layout.h"
#include "roster/player_record.h"

namespace roster {

class RosterFile {
 public:
  RosterFile(RosterFile&& other) noexcept;
  RosterFile& operator=(RosterFile&& other) noexcept;
  RosterFile(const RosterFile&) = delete;
  RosterFile& operator=(const RosterFile&) = delete;
  ~RosterFile();

  // Reads up to count bytes at offset; returns how many the file held there.
  int ReadAt(std::int64_t offset, unsigned char* buffer, int count) const;
  // The same, telling a file that cannot be read from its end: then *error
  // holds the system's reason ("Input/output error") and the count returned
  // is what was read before the failure.
  int ReadAt(std::int64_t offset, unsigned char* buffer, int count, std::string* error) const;
  // Writes the bytes at offset in one write, only if the file already holds
  // every one of those positions.
  void WriteWithin(std::int64_t offset, std::string_view bytes);
  // The file's length in bytes now (another program may change it), or -1.
  std::int64_t Length() const;
  // Takes the advisory lock that says a program is changing the file, without
  // waiting; false while another program holds it, or once the path no longer
  // names this file (another program put a new version in its place since it
  // was opened). It is given up on Close.
  bool TryLock();
  void Close();

  struct System;  // what the operating system knows of the open file

 private:
  friend std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error);
  friend std::optional<RosterFile> OpenRosterFileForReading(const std::string& path,
                                                            std::string* error);
  explicit RosterFile(std::unique_ptr<System> system);
  std::unique_ptr<System> system_;
};

// Opens an existing file for reading and writing; never creates one. On
// failure returns nothing and puts a sentence for the user into *error.
std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error);
// The same for reading only; WriteWithin then writes nothing.
std::optional<RosterFile> OpenRosterFileForReading(const std::string& path, std::string* error);

// A new version of a file, written beside it in the same folder and put in
// its place in one step, so that at every moment the path holds either the
// old file or the whole new one. Its permission bits are those of the old
// file. A path that is a symbolic link has the file it names replaced, and
// stays a link. Dropped without Commit, the temporary file is removed.
class FileReplacement {
 public:
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  ~FileReplacement();

  // Appends bytes to the new version; false (and *error) when they could not
  // all be written, for instance on a full disk.
  bool Write(std::string_view bytes, std::string* error);
  // Flushes the new version to the disk and renames it over the old file.
  // With a backup path, the old file stays there (an older backup is
  // replaced only once the new version is in place). False (and *error) when
  // anything failed: the old file and an older backup are then still in
  // place, whole, unless *error says that the new version is in place.
  bool Commit(const std::string& backupPath, std::string* error);

  struct System;

 private:
  friend std::optional<FileReplacement> BeginFileReplacement(const std::string& path,
                                                             std::string* error);
  explicit FileReplacement(std::unique_ptr<System> system);
  std::unique_ptr<System> system_;
};

// Starts the new version of the existing file at path.
std::optional<FileReplacement> BeginFileReplacement(const std::string& path, std::string* error);

// How many whole records the file holds now (a partial one at the end does not count).
std::int64_t RecordCount(const RosterFile& file);

// The file offset of record player (1 and up; the editor offers 1 to 14).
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

// Writes bytes an encoding made (roster/player_record.h) into record player.
void WriteFieldBytes(RosterFile& file, int player, const FieldWrite& write);

// The one- or two-byte operation that fits field.width, for tables of fields.
int ReadField(const RosterFile& file, int player, Field field);
void WriteField(RosterFile& file, int player, Field field, int value);

}  // namespace roster
