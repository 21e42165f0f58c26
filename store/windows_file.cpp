// The calls on files of Windows, for roster_file.cpp: handles, LockFileEx,
// MoveFileExW; and named_files.h's. Paths arrive as UTF-8 and go to the
// system as UTF-16. Error
// texts read as on POSIX systems, so both builds tell the user the same thing.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "store/named_files.h"
#include "store/processors.h"
#include "store/system_file.h"

namespace store::os {
namespace {

// Windows locks are mandatory: a locked range refuses other handles' reads
// and writes. The lock therefore covers one byte far past the end of any
// roster, which no read or write ever reaches, so it only says that a
// program is changing the file, as flock does.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0;

// Windows has no code of its own for a folder where a file was wanted: this
// one is of the range the system leaves to programs (bit 29 set).
constexpr DWORD kIsFolder = 0x20000000 | 21;

HANDLE HandleOf(Native file) {
  return reinterpret_cast<HANDLE>(file);
}

Native NativeOf(HANDLE handle) {
  return handle == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<Native>(handle);
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                         static_cast<int>(utf8.size()), nullptr, 0);
  if (length <= 0) {
    return {};  // not UTF-8: no file has that name, and the open fails
  }
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      wide.data(), length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

// The strerror text of the errno value the POSIX twin would see, for the
// errors a user meets; the system's own message for the rest.
std::string ErrorTextOf(DWORD code) {
  switch (code) {
    case kIsFolder:
      return "Is a directory";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return "No such file or directory";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "Permission denied";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return "Device or resource busy";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "No space left on device";
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return "File exists";
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NO_UNICODE_TRANSLATION:
      return "Invalid argument";
    case ERROR_FILENAME_EXCED_RANGE:
      return "File name too long";
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return "Cannot allocate memory";
    default:
      break;
  }
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&message),
      0, nullptr);
  std::string text = length > 0 && message != nullptr ? std::string(message, length)
                                                      : "Windows error " + std::to_string(code);
  LocalFree(message);
  while (!text.empty() &&
         (text.back() == '\n' || text.back() == '\r' || text.back() == '.' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFF);
  position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return position;
}

OVERLAPPED LockPosition() {
  OVERLAPPED position{};
  position.Offset = kLockOffsetLow;
  position.OffsetHigh = kLockOffsetHigh;
  return position;
}

// Reads and writes of at most this many bytes at once.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 20;

DWORD TransferSize(std::size_t count) {
  return static_cast<DWORD>(std::min(count, kLargestTransfer));
}

std::wstring WholePath(const std::wstring& name) {
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return name;
  }
  std::wstring whole(size, L'\0');
  const DWORD length = GetFullPathNameW(name.c_str(), size, whole.data(), nullptr);
  if (length == 0 || length >= size) {
    return name;
  }
  whole.resize(length);
  return whole;
}

}  // namespace

ErrorCode LastError() {
  return GetLastError();
}

void SetLastError(ErrorCode code) {
  ::SetLastError(static_cast<DWORD>(code));
}

std::string ErrorText(ErrorCode code) {
  return ErrorTextOf(static_cast<DWORD>(code));
}

const ErrorCodes kErrorCodes = {ERROR_FILE_EXISTS, ERROR_DISK_FULL, kIsFolder,
                                ERROR_OPERATION_ABORTED};

// Others may read, write and rename the file while it is open, as on POSIX
// systems; the share of deletion lets a replacement take the name.
Native OpenExisting(const std::string& path, bool forWriting) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return kNoFile;
  }
  const HANDLE handle =
      CreateFileW(wide.c_str(), forWriting ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  // Windows refuses to open a folder as a file with "access denied".
  if (handle == INVALID_HANDLE_VALUE && IsDirectory(wide)) {
    ::SetLastError(kIsFolder);
  }
  return NativeOf(handle);
}

// Shared as an open roster is, so that the new version can be renamed into
// place while this program holds it open, and locked.
Native CreateNew(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return kNoFile;
  }
  return NativeOf(CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

Native CreateUnnamed(const std::string&) {
  return kNoFile;  // Windows has no such files
}

bool GiveName(Native, const std::string&) {
  ::SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

void Close(Native file) {
  CloseHandle(HandleOf(file));  // gives up the lock too
}

std::int64_t ReadAt(Native file, std::int64_t offset, void* buffer, std::size_t count) {
  OVERLAPPED position = At(offset);
  DWORD got = 0;
  if (!ReadFile(HandleOf(file), buffer, TransferSize(count), &got, &position)) {
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return got;
}

std::int64_t WriteAt(Native file, std::int64_t offset, const void* bytes, std::size_t count) {
  OVERLAPPED position = At(offset);
  DWORD put = 0;
  if (!WriteFile(HandleOf(file), bytes, TransferSize(count), &put, &position)) {
    return -1;
  }
  return put;
}

// At the file's end whatever the file pointer says: a write at an offset
// moves the pointer of a synchronous handle.
std::int64_t Append(Native file, const void* bytes, std::size_t count) {
  OVERLAPPED end{};
  end.Offset = 0xFFFFFFFF;
  end.OffsetHigh = 0xFFFFFFFF;
  DWORD put = 0;
  if (!WriteFile(HandleOf(file), bytes, TransferSize(count), &put, &end)) {
    return -1;
  }
  return put;
}

std::int64_t Size(Native file) {
  LARGE_INTEGER size{};
  return GetFileSizeEx(HandleOf(file), &size) ? static_cast<std::int64_t>(size.QuadPart) : -1;
}

bool Flush(Native file) {
  return FlushFileBuffers(HandleOf(file)) != 0;
}

bool TryLock(Native file, LockKind kind) {
  OVERLAPPED position = LockPosition();
  const DWORD flags =
      (kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
  return LockFileEx(HandleOf(file), flags, 0, 1, 0, &position) != 0;
}

bool WaitForLock(Native file, LockKind kind) {
  OVERLAPPED position = LockPosition();
  const DWORD flags = kind == LockKind::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  return LockFileEx(HandleOf(file), flags, 0, 1, 0, &position) != 0;
}

void Unlock(Native file) {
  OVERLAPPED position = LockPosition();
  UnlockFileEx(HandleOf(file), 0, 1, 0, &position);
}

bool SameFile(Native file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION open{};
  BY_HANDLE_FILE_INFORMATION named{};
  const HANDLE byName =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (byName == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool same = GetFileInformationByHandle(HandleOf(file), &open) &&
                    GetFileInformationByHandle(byName, &named) &&
                    open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                    open.nFileIndexHigh == named.nFileIndexHigh &&
                    open.nFileIndexLow == named.nFileIndexLow;
  CloseHandle(byName);
  return same;
}

bool StampOf(Native file, FileStamp* stamp) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(HandleOf(file), &information)) {
    return false;
  }
  // The write time counts 100 ns steps from 1601, which serves as well as
  // any start: stamps are only compared with each other.
  const auto join = [](DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
  };
  *stamp = {information.dwVolumeSerialNumber,
            join(information.nFileIndexHigh, information.nFileIndexLow),
            static_cast<std::int64_t>(join(information.nFileSizeHigh, information.nFileSizeLow)),
            static_cast<std::int64_t>(join(information.ftLastWriteTime.dwHighDateTime,
                                           information.ftLastWriteTime.dwLowDateTime)) *
                100};
  return true;
}

bool StampOf(const std::string& path, FileStamp* stamp) {
  const HANDLE byName =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (byName == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool told = StampOf(reinterpret_cast<Native>(byName), stamp);
  CloseHandle(byName);
  return told;
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

Kind KindOf(const std::string& path) {
  const std::wstring wide = Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA status{};
  if (wide.empty()) {
    ::SetLastError(ERROR_INVALID_NAME);
    return Kind::kMissing;
  }
  if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &status)) {
    return Kind::kMissing;
  }
  return (status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kFolder : Kind::kFile;
}

std::string ResolvedPath(const std::string& path) {
  return path;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = FindFirstFileW((Wide(folder) + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return names;
}

bool TakeAttributes(Native, const std::string&, bool* aclLost) {
  if (aclLost != nullptr) {
    *aclLost = false;
  }
  return true;  // the folder's default permissions
}

bool Link(const std::string& existing, const std::string& newName) {
  return CreateHardLinkW(WholePath(Wide(newName)).c_str(), WholePath(Wide(existing)).c_str(),
                         nullptr) != 0;
}

bool Remove(const std::string& path) {
  return DeleteFileW(WholePath(Wide(path)).c_str()) != 0 || GetLastError() == ERROR_FILE_NOT_FOUND;
}

Move MoveOver(const std::string& from, const std::string& to, const std::string& aside) {
  // ReplaceFileW takes only whole paths (a relative one fails with
  // ERROR_DIRECTORY), so every name is made whole first.
  const std::wstring source = WholePath(Wide(from));
  const std::wstring target = WholePath(Wide(to));
  if (MoveFileExW(source.c_str(), target.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Move::kDone;
  }
  const DWORD moveError = GetLastError();
  if (aside.empty() || (moveError != ERROR_ACCESS_DENIED && moveError != ERROR_SHARING_VIOLATION)) {
    return Move::kFailed;
  }
  // A name that a program holds open (with deletion shared, as RosterFile
  // opens it, and this program holds it so) cannot be replaced, but the
  // open file can be renamed: it moves aside, to a name of this program's,
  // and the new version, still open and locked here, takes its name.
  const std::wstring asideName = WholePath(Wide(aside));
  if (!MoveFileExW(target.c_str(), asideName.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return Move::kFailed;
  }
  if (!MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD secondError = GetLastError();
    // Halfway: the old file goes back; should even that fail, both stay
    // where they are.
    const bool back = MoveFileExW(asideName.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    ::SetLastError(secondError);
    return back ? Move::kFailed : Move::kAside;
  }
  // Open elsewhere still, the old file goes once the last program closes it.
  DeleteFileW(asideName.c_str());
  return Move::kDone;
}

Move Exchange(const std::string&, const std::string&) {
  return Move::kUnsupported;
}

bool SyncFolder(const std::string&) {
  return true;  // MOVEFILE_WRITE_THROUGH has put the moves on the disk
}

HeldSignals::HeldSignals() = default;
HeldSignals::~HeldSignals() = default;

bool HeldSignals::Waiting() {
  return false;
}

}  // namespace store::os

namespace store {

// The C runtime's argv is in the ANSI code page; the command line itself is
// UTF-16, and CommandLineToArgvW splits it by the same rules of quotes.
std::vector<std::string> CommandLineWords(int argc, char** argv) {
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) {
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> utf8;
  for (int i = 0; i < count; ++i) {
    utf8.push_back(os::Utf8(words[i]));
  }
  LocalFree(words);
  return utf8;
}

// A name that is no UTF-8 names no file; _wfopen then fails as for a
// missing one.
std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
  const std::wstring wide = os::Wide(path);
  if (wide.empty()) {
    errno = path.empty() ? ENOENT : EINVAL;
    return nullptr;
  }
  return _wfopen(wide.c_str(), os::Wide(mode).c_str());
}

std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(os::Wide(path));
}

// The processors the process's affinity mask leaves it.
unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) {
    return 1;
  }
  unsigned count = 0;
  for (; process != 0; process &= process - 1) {
    ++count;
  }
  return count;
}

}  // namespace store
