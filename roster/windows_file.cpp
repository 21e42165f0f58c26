// The roster file on Windows: positional reads and writes on one open handle
// (an OVERLAPPED offset), an advisory lock, and the replacement of a whole
// file by a new version through a temporary file and a rename. Paths arrive
// as UTF-8 and go to the system as UTF-16. Error sentences read as on POSIX
// systems, so both builds tell the user the same thing.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "roster/roster_file.h"

namespace roster {

struct RosterFile::System {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::string path;  // as it was opened, to tell whether it still names this file
};

struct FileReplacement::System {
  std::string path;           // the file to replace
  std::string temporaryPath;  // the new version, until it is renamed
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool renamed = false;
};

namespace {

// Windows locks are mandatory: a locked range refuses other handles' reads
// and writes. The lock therefore covers one byte far past the end of any
// roster, which no read or write ever reaches, so it only says that a
// program is changing the file, as flock does.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0;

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

// The strerror text of the errno value the POSIX twin would see, for the
// errors a user meets; the system's own message for the rest.
std::string ErrorText(DWORD code) {
  switch (code) {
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

std::string Failure(const std::string& path, const std::string& what, DWORD code) {
  return path + ": " + what + ": " + ErrorText(code);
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

bool WriteAll(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 20));
    DWORD put = 0;
    if (!WriteFile(handle, bytes.data(), chunk, &put, nullptr)) {
      return false;
    }
    if (put == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes.remove_prefix(put);
  }
  return true;
}

// Others may read, write and rename the file while it is open, as on POSIX
// systems; the share of deletion lets a replacement take the name.
HANDLE OpenExisting(const std::string& path, DWORD access, std::string* error,
                    const char* purpose) {
  const std::wstring wide = Wide(path);
  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD code = ERROR_INVALID_NAME;
  if (!wide.empty()) {
    handle =
        CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    code = GetLastError();
  }
  if (handle == INVALID_HANDLE_VALUE && error != nullptr) {
    // Windows refuses to open a folder as a file with "access denied".
    const std::string reason =
        !wide.empty() && IsDirectory(wide) ? "Is a directory" : ErrorText(code);
    *error = path + " cannot be opened for " + purpose + ": " + reason + ".";
  }
  return handle;
}

// Whether path names the file open as handle now.
bool SameFile(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION open{};
  BY_HANDLE_FILE_INFORMATION named{};
  const HANDLE byName =
      CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (byName == INVALID_HANDLE_VALUE) {
    return false;
  }
  const bool same =
      GetFileInformationByHandle(handle, &open) && GetFileInformationByHandle(byName, &named) &&
      open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
      open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
  CloseHandle(byName);
  return same;
}

std::size_t LastSeparator(const std::string& path) {
  return path.find_last_of("/\\");
}

// The C runtime of Windows turns LF into CR LF on the standard streams, and
// CR LF into LF when reading them. Every program that reads or writes rosters
// links this file, and their exports, imports and reports are to be the same
// bytes on every system, so the streams carry bytes unchanged from the start.
struct BinaryStandardStreams {
  BinaryStandardStreams() {
    for (FILE* stream : {stdin, stdout, stderr}) {
      _setmode(_fileno(stream), _O_BINARY);
    }
  }
} binaryStandardStreams;

}  // namespace

RosterFile::RosterFile(std::unique_ptr<System> system) : system_(std::move(system)) {}
RosterFile::RosterFile(RosterFile&& other) noexcept = default;
RosterFile::~RosterFile() {
  Close();
}

RosterFile& RosterFile::operator=(RosterFile&& other) noexcept {
  if (this != &other) {
    Close();
    system_ = std::move(other.system_);
  }
  return *this;
}

int RosterFile::ReadAt(std::int64_t offset, unsigned char* buffer, int count) const {
  std::string ignored;  // the rest reads as -1
  return ReadAt(offset, buffer, count, &ignored);
}

int RosterFile::ReadAt(std::int64_t offset, unsigned char* buffer, int count,
                       std::string* error) const {
  int total = 0;
  while (system_ && system_->handle != INVALID_HANDLE_VALUE && total < count) {
    OVERLAPPED position = At(offset + total);
    DWORD got = 0;
    if (!ReadFile(system_->handle, buffer + total, static_cast<DWORD>(count - total), &got,
                  &position)) {
      const DWORD code = GetLastError();
      if (code != ERROR_HANDLE_EOF) {
        *error = ErrorText(code);
      }
      break;
    }
    if (got == 0) {
      break;  // the end of the file
    }
    total += static_cast<int>(got);
  }
  return total;
}

void RosterFile::WriteWithin(std::int64_t offset, std::string_view bytes) {
  if (Length() < offset + static_cast<std::int64_t>(bytes.size())) {
    return;  // a short file from elsewhere must not grow bytes the game would read as records
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    OVERLAPPED position = At(offset + static_cast<std::int64_t>(done));
    DWORD put = 0;
    if (!WriteFile(system_->handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                   &put, &position) ||
        put == 0) {
      return;
    }
    done += put;
  }
}

std::int64_t RosterFile::Length() const {
  LARGE_INTEGER size{};
  if (!system_ || system_->handle == INVALID_HANDLE_VALUE ||
      !GetFileSizeEx(system_->handle, &size)) {
    return -1;
  }
  return static_cast<std::int64_t>(size.QuadPart);
}

bool RosterFile::TryLock() {
  if (!system_ || system_->handle == INVALID_HANDLE_VALUE) {
    return false;
  }
  OVERLAPPED position{};
  position.Offset = kLockOffsetLow;
  position.OffsetHigh = kLockOffsetHigh;
  if (!LockFileEx(system_->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                  &position)) {
    return false;
  }
  // A program that held the lock may have put a new file in place since
  // this one was opened: the lock on the old one would protect nothing.
  if (!SameFile(system_->handle, system_->path)) {
    UnlockFileEx(system_->handle, 0, 1, 0, &position);
    return false;
  }
  return true;
}

void RosterFile::Close() {
  if (system_ && system_->handle != INVALID_HANDLE_VALUE) {
    CloseHandle(system_->handle);  // gives up the lock too
    system_->handle = INVALID_HANDLE_VALUE;
  }
}

std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error) {
  const HANDLE handle =
      OpenExisting(path, GENERIC_READ | GENERIC_WRITE, error, "reading and writing");
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  return RosterFile(std::make_unique<RosterFile::System>(RosterFile::System{handle, path}));
}

std::optional<RosterFile> OpenRosterFileForReading(const std::string& path, std::string* error) {
  const HANDLE handle = OpenExisting(path, GENERIC_READ, error, "reading");
  if (handle == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  return RosterFile(std::make_unique<RosterFile::System>(RosterFile::System{handle, path}));
}

FileReplacement::FileReplacement(std::unique_ptr<System> system) : system_(std::move(system)) {}
FileReplacement::FileReplacement(FileReplacement&& other) noexcept = default;

FileReplacement::~FileReplacement() {
  if (!system_) {
    return;
  }
  if (system_->handle != INVALID_HANDLE_VALUE) {
    CloseHandle(system_->handle);
  }
  if (!system_->renamed) {
    DeleteFileW(Wide(system_->temporaryPath).c_str());
  }
}

std::optional<FileReplacement> BeginFileReplacement(const std::string& path, std::string* error) {
  const std::wstring widePath = Wide(path);
  WIN32_FILE_ATTRIBUTE_DATA status{};
  if (widePath.empty() || !GetFileAttributesExW(widePath.c_str(), GetFileExInfoStandard, &status)) {
    *error =
        Failure(path, "cannot be read", widePath.empty() ? ERROR_INVALID_NAME : GetLastError());
    return std::nullopt;
  }
  const std::size_t separator = LastSeparator(path);
  const std::string folder = separator == std::string::npos ? "." : path.substr(0, separator);
  const std::string prefix = (separator == std::string::npos ? "" : path.substr(0, separator + 1)) +
                             "." + path.substr(separator == std::string::npos ? 0 : separator + 1) +
                             ".";
  // CREATE_NEW refuses a name that exists, so a fresh name is ours alone.
  std::uint64_t seed = GetTickCount64() ^ (std::uint64_t{GetCurrentProcessId()} << 32);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = prefix;
    for (int letter = 0; letter < 6; ++letter) {
      seed = seed * 6364136223846793005u + 1442695040888963407u;
      temporary.push_back(kLetters[(seed >> 33) % 36]);
    }
    const HANDLE handle = CreateFileW(Wide(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      auto system = std::make_unique<FileReplacement::System>();
      system->path = path;
      system->temporaryPath = temporary;
      system->handle = handle;
      return FileReplacement(std::move(system));
    }
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      *error = Failure(folder, "cannot hold a new file", code);
      return std::nullopt;
    }
  }
  *error = Failure(folder, "cannot hold a new file", ERROR_FILE_EXISTS);
  return std::nullopt;
}

bool FileReplacement::Write(std::string_view bytes, std::string* error) {
  if (!WriteAll(system_->handle, bytes)) {
    *error = Failure(system_->path, "the new version cannot be written", GetLastError());
    return false;
  }
  return true;
}

namespace {

// The whole path of a name, as the system resolves it now; the name itself
// when that fails.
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

bool FileReplacement::Commit(const std::string& backupPath, std::string* error) {
  if (!FlushFileBuffers(system_->handle)) {
    *error =
        Failure(system_->path, "the new version cannot be written to the disk", GetLastError());
    return false;
  }
  // A rename needs the file closed; the destructor still removes it by name.
  CloseHandle(system_->handle);
  system_->handle = INVALID_HANDLE_VALUE;
  // ReplaceFileW takes only whole paths (a relative one fails with
  // ERROR_DIRECTORY), so both names are made whole first.
  const std::wstring path = WholePath(Wide(system_->path));
  const std::wstring temporary = WholePath(Wide(system_->temporaryPath));
  // The old file first gets a second name beside the backup (no copy: the
  // path keeps the old file until the rename; a file system without hard
  // links, FAT on a memory stick, gets a copy); only once the new version is
  // in place does that name replace an older backup, so a failure anywhere
  // leaves the old file and the older backup as they were.
  const std::wstring oldVersion = backupPath.empty() ? L"" : WholePath(Wide(backupPath + ".new"));
  if (!oldVersion.empty()) {
    if (!DeleteFileW(oldVersion.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      *error = Failure(backupPath + ".new", "cannot be removed to make the backup", GetLastError());
      return false;
    }
    if (!CreateHardLinkW(oldVersion.c_str(), path.c_str(), nullptr) &&
        !CopyFileW(path.c_str(), oldVersion.c_str(), TRUE)) {
      *error = Failure(backupPath, "the backup cannot be made", GetLastError());
      return false;
    }
  }
  const auto dropOldVersion = [&] {
    if (!oldVersion.empty()) {
      DeleteFileW(oldVersion.c_str());
    }
  };
  if (!MoveFileExW(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD moveError = GetLastError();
    if (moveError != ERROR_ACCESS_DENIED && moveError != ERROR_SHARING_VIOLATION) {
      *error = Failure(system_->path, "cannot be replaced", moveError);
      dropOldVersion();
      return false;
    }
    // A name that a program holds open (with deletion shared, as RosterFile
    // opens it, and this program holds it so) cannot be renamed over, but
    // ReplaceFileW moves the open file aside, to a name of this program's,
    // and gives its name to the new version.
    const std::wstring aside = temporary + L".old";
    if (!ReplaceFileW(path.c_str(), temporary.c_str(), aside.c_str(),
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                      nullptr)) {
      const DWORD replaceError = GetLastError();
      // Halfway: the old file went aside but the new one did not take its
      // name. The old one goes back; should even that fail, both stay where
      // they are, and the message says where.
      if (replaceError == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
          !MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        system_->renamed = true;  // the new version stays, under its temporary name
        *error = Failure(system_->path,
                         "cannot be replaced; the old file is " + system_->temporaryPath +
                             ".old and the new one " + system_->temporaryPath,
                         replaceError);
        return false;
      }
      *error = Failure(system_->path, "cannot be replaced", replaceError);
      dropOldVersion();
      return false;
    }
    // Open here still, the old file goes once this program closes it.
    DeleteFileW(aside.c_str());
  }
  system_->renamed = true;
  if (!oldVersion.empty() && !MoveFileExW(oldVersion.c_str(), Wide(backupPath).c_str(),
                                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = Failure(backupPath,
                     "the new version is in place, but the old one stays as " + backupPath +
                         ".new instead of the backup",
                     GetLastError());
    return false;
  }
  return true;
}

}  // namespace roster
