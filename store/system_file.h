// The few calls on files that each system makes its own way, for
// roster_file.cpp only: posix_file.cpp and windows_file.cpp hold them and
// nothing else. Each is one system call or a short run of them; what to do
// with their results, and every message, is roster_file.cpp's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/roster_file.h"

namespace store::os {

// An open file as the system knows it: a descriptor, or a handle.
using Native = std::intptr_t;
inline constexpr Native kNoFile = -1;

// The code the last failed call left (errno, GetLastError()) and the words
// strerror gives it, the same on every system for the errors a user meets.
using ErrorCode = unsigned long;
ErrorCode LastError();
void SetLastError(ErrorCode code);
std::string ErrorText(ErrorCode code);
// The codes that roster_file.cpp itself looks for or reports.
struct ErrorCodes {
  ErrorCode fileExists;
  ErrorCode diskFull;
  ErrorCode isFolder;
  ErrorCode interrupted;
};
extern const ErrorCodes kErrorCodes;

// Opens an existing file; never creates one. A folder is refused with
// kErrorCodes.isFolder, also where the system would open it for reading.
Native OpenExisting(const std::string& path, bool forWriting);
// A new file of that name for reading and writing, refused (kErrorCodes.fileExists)
// when the name exists; only its owner may read or write it.
Native CreateNew(const std::string& path);
// A new file without a name in folder, which GiveName names once it is
// whole; kNoFile where the system or the file system has no such files.
Native CreateUnnamed(const std::string& folder);
// Names a file of CreateUnnamed; refused when the name exists.
bool GiveName(Native file, const std::string& path);
void Close(Native file);

// Positional reads and writes, retried when interrupted: how many bytes
// were read or written, 0 at the end of the file, -1 on failure.
std::int64_t ReadAt(Native file, std::int64_t offset, void* buffer, std::size_t count);
std::int64_t WriteAt(Native file, std::int64_t offset, const void* bytes, std::size_t count);
// Writes at the file's own position, which moves past them.
std::int64_t Append(Native file, const void* bytes, std::size_t count);
std::int64_t Size(Native file);  // or -1
bool Flush(Native file);         // every write on the disk

// The advisory lock, on the file rather than on the handle's name.
bool TryLock(Native file, LockKind kind);
bool WaitForLock(Native file, LockKind kind);
void Unlock(Native file);
// Whether path names the open file now (and not a new file put in its place).
bool SameFile(Native file, const std::string& path);
// What the system tells of the open file, or of the file path names, without
// reading it; false when it cannot tell.
bool StampOf(Native file, FileStamp* stamp);
bool StampOf(const std::string& path, FileStamp* stamp);

// Whether c separates a path's folders ('/'; on Windows '\\' as well).
bool IsSeparator(char c);

// What a name is.
enum class Kind { kMissing, kFile, kFolder, kOther };
Kind KindOf(const std::string& path);  // kMissing also when it cannot be told
// The file a path names, past any symbolic link; the path itself where the
// system resolves no links for it.
std::string ResolvedPath(const std::string& path);
// The names in folder (without "." and ".."); empty when it cannot be read.
std::vector<std::string> NamesIn(const std::string& folder);

// Gives file what of the file at from this system keeps across a
// replacement (POSIX: the permission bits, the owner and group as far as
// this user may give them, and the extended attributes, the access control
// list among them, where allowed); false when the permission bits could not
// be set. *aclLost (when given) tells that from has an access control list
// that file could not be given.
bool TakeAttributes(Native file, const std::string& from, bool* aclLost = nullptr);
// A second name for the file at existing; false where the file system has
// no hard links, or it failed.
bool Link(const std::string& existing, const std::string& newName);
bool Remove(const std::string& path);  // true also when nothing had the name

// Gives the file at from the name to, in one step, in place of the file
// there. kAside: the system could not, but moved the file at to away to
// aside first and could not move it back (Windows, a file open elsewhere).
enum class Move { kDone, kFailed, kAside, kUnsupported };
Move MoveOver(const std::string& from, const std::string& to, const std::string& aside);
// Swaps the files that two names of one folder name, in one step;
// kUnsupported where the system or the file system cannot.
Move Exchange(const std::string& first, const std::string& second);
// After a move the folder's entry must reach the disk as well; false when
// the system says that it could not (a folder that cannot be opened to ask
// is left to the system).
bool SyncFolder(const std::string& folder);

// While one lives, the signals that ask a program to end (SIGINT, SIGTERM,
// SIGHUP) wait; they arrive once the last one ends. Nothing on Windows.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
  // Whether such a signal has come meanwhile.
  static bool Waiting();
};

}  // namespace store::os
