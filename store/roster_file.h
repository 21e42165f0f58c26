// The open roster file and the operations on its records, for any record
// the file holds. Every operation
// positions absolutely at (player - 1) * 191 + field offset, so reads and
// writes may follow each other in any order. A byte the file does not hold
// reads as -1, and a write that would reach past the end of the file writes
// nothing, so the file never changes length. The editor checks nothing once
// the file is open; the other programs may ask whether a write went through.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "roster/player_layout.h"
#include "roster/player_record.h"

namespace store {

// The two kinds of advisory lock. Programs that write single fields in place
// (the editor, serve) hold the shared one for their whole run and may run
// together; programs that replace the whole file (import, set, a merge onto
// the roster) take the exclusive one, which is refused while any other lock
// is held, shared or exclusive.
enum class LockKind { kShared, kExclusive };

// What the system tells of a file without reading it: which file it is, its
// length, and when it was written last (in nanoseconds from some start of
// the system's). Alike stamps most likely mean nothing was written between,
// but a write within the clock's last tick may not have moved the time yet.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::int64_t length = -1;
  std::int64_t writtenNs = 0;
  bool operator==(const FileStamp&) const = default;
  bool SameFile(const FileStamp& other) const {
    return device == other.device && file == other.file;
  }
};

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
  // Writes the bytes at offset, only if the file already holds every one of
  // those positions; true once every byte is written. A file opened by
  // OpenRosterFileInPlace first makes sure that it writes into the file its
  // path names (see there).
  bool WriteWithin(std::int64_t offset, std::string_view bytes);
  // Asks the system to put every write so far on the disk; false when it
  // says that it could not.
  bool Flush();
  // For a file opened by OpenRosterFileInPlace while a replacement was
  // under way: waits for the lock as the first write would, moving on to
  // the file the path names by then. True when that is another file than
  // the one read so far (what was read may be out of date); false at once
  // once the lock is held.
  bool TakeTheNamedFile();
  // The file's length in bytes now (another program may change it), or -1.
  std::int64_t Length() const;
  // The open file's stamp now; nothing when the system cannot tell.
  std::optional<FileStamp> Stamp() const;
  // Takes the lock without waiting; false while another program holds one
  // that refuses it, or once the path no longer names this file (another
  // program put a new version in its place since it was opened). It is given
  // up on Close.
  bool TryLock(LockKind kind = LockKind::kExclusive);
  void Close();

  struct System;  // what the operating system knows of the open file

 private:
  explicit RosterFile(std::unique_ptr<System> system);
  std::unique_ptr<System> system_;
};

// Opens an existing file for reading and writing; never creates one. On
// failure returns nothing and puts a sentence for the user into *error; for
// a file that opens but cannot tell its length, the line SizeFailure makes.
std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error);

// "PATH: cannot be read: REASON", the system's reason of the call that
// failed last.
std::string SizeFailure(const std::string& path);
// The same for reading only; WriteWithin then writes nothing.
std::optional<RosterFile> OpenRosterFileForReading(const std::string& path, std::string* error);
// The same for a program that writes single fields in place beside others
// of its kind (the editor, serve): it takes the shared lock and holds it
// until Close. While a program that replaces the file holds the exclusive
// lock, the file opens all the same; its first write then waits for the
// shared lock and, when the path by then names a new file, opens that one,
// which every read and write uses from then on. So nothing is ever written
// into a file that its path no longer names; a write finds no file at all
// when the path names none, and writes nothing.
std::optional<RosterFile> OpenRosterFileInPlace(const std::string& path, std::string* error);

// Puts a copy of what file holds now at backupPath, in one step in place of
// what was there, with the permissions a replacement keeps: the backup of a
// program that changes the file in place, made before its first change.
// False (and *error) when it could not; what was at backupPath then stays.
bool CopyToBackup(const RosterFile& file, const std::string& backupPath, std::string* error);

// How the old file is kept when a new version replaces it, as GNU tools
// name their backups: none; simple, FILE.bak; numbered, FILE.~1~, FILE.~2~,
// ... one above the highest there is; existing, numbered when FILE has a
// numbered backup already, else simple.
enum class BackupControl { kNone, kNumbered, kExisting, kSimple };
// The control a word names: none (off), numbered (t), existing (nil),
// simple (never), or a beginning of one of these that fits only one.
std::optional<BackupControl> ParseBackupControl(std::string_view word);
// The words ParseBackupControl takes, for messages: "none, off, ...".
std::string BackupControlWords();
// Where the backup of the file at path goes now; "" for kNone.
std::string BackupPathFor(const std::string& path, BackupControl control);
// The backup of the file at path written last: of FILE.bak and the numbered
// backup with the highest number, the one changed later; "" when there is
// neither.
std::string NewestBackupPath(const std::string& path);

// A new version of a file, written beside it in the same folder and put in
// its place in one step, so that at every moment the path holds either the
// old file or the whole new one. Hard links to the old file go on naming it.
// On POSIX systems the new version takes the old file's permission bits,
// and its owner and group as far as this user may give them (the group
// whenever the user belongs to it), and a path that is a symbolic link has
// the file it names replaced and stays a link. On Windows the new version
// has the folder's default permissions, and a link is replaced by the file.
// The new version holds the exclusive lock from the start, so the lock
// passes on with it. Dropped without Commit, the new version is gone.
class FileReplacement {
 public:
  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  ~FileReplacement();

  // Appends bytes to the new version; false (and *error) when they could not
  // all be written, for instance on a full disk, or when the program was
  // asked to end meanwhile.
  bool Write(std::string_view bytes, std::string* error);
  // Writes bytes over part of what Write has put into the new version,
  // from offset on; false (and *error) as Write.
  bool WriteOver(std::int64_t offset, std::string_view bytes, std::string* error);
  // Flushes the new version to the disk and renames it over the old file.
  // With a backup path, the old file stays there (an older backup is
  // replaced only once the new version is in place); a backup path that is
  // a folder is refused before anything moves. The signals that ask the
  // program to end wait until it is done. False (and *error) when anything
  // failed: the old file and an older backup are then still in place, whole,
  // unless *error says that the new version is in place.
  bool Commit(const std::string& backupPath, std::string* error);

  struct System;

 private:
  explicit FileReplacement(std::unique_ptr<System> system);
  std::unique_ptr<System> system_;
};

namespace os {
class HeldSignals;
}

// While one lives, the signals that ask the program to end (Ctrl-C, a
// signal to end, the terminal closed) wait, and take effect once the last
// one ends: a program holds them from before it replaces a file until it
// has said so, so that no change goes untold.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  std::unique_ptr<os::HeldSignals> held_;
};

// Starts the new version of the existing file at path. The files that a
// replacement stopped by force (SIGKILL, a power cut) or by a failed last
// move left beside the file are dealt with first: one that holds the only
// copy of an earlier version of the file (the old file, after the new one
// took its place, under the new version's hidden name .NAME.XXXXXX or on
// its way to the backup as BACKUP.new) becomes the next numbered backup,
// with a line in *notes saying so; any other is removed. A line in *notes
// also tells when the new version cannot have the old file's access control
// list.
std::optional<FileReplacement> BeginFileReplacement(const std::string& path, std::string* error,
                                                    std::vector<std::string>* notes = nullptr);

// Starts a file at path that does not exist yet, written as a new version
// is and given its name only on Commit (with no backup), so that a run
// stopped before leaves nothing at path. It takes the permissions of the
// file at attributesFrom.
std::optional<FileReplacement> BeginNewFile(const std::string& path,
                                            const std::string& attributesFrom, std::string* error);

// The stamp of the file that path names now; nothing when there is none or
// the system cannot tell.
std::optional<FileStamp> StampOfPath(const std::string& path);

// How many whole records the file holds now (a partial one at the end does not count).
std::int64_t RecordCount(const RosterFile& file);

// The file offset of record player (1 and up; the editor offers 1 to 14).
std::int64_t RecordOffset(int player);

// Reads the whole record with one read.
roster::PlayerRecord LoadPlayerRecord(const RosterFile& file, int player);

int ReadByteField(const RosterFile& file, int player, int offset);  // 0 to 255, or -1
int ReadWordField(const RosterFile& file, int player, int offset);  // signed 16-bit
std::string ReadTextField(const RosterFile& file, int player, int offset, int readWidth);

// Writes bytes an encoding made (roster/player_record.h) into record player;
// true once they are written.
bool WriteFieldBytes(RosterFile& file, int player, const roster::FieldWrite& write);

// The one- or two-byte operation that fits field.width, for tables of fields.
int ReadField(const RosterFile& file, int player, roster::Field field);

}  // namespace store
