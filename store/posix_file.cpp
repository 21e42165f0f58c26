// The calls on files of POSIX systems, for roster_file.cpp: descriptors,
// flock, rename, and on Linux files without a name until they are whole and
// names swapped in one step; and named_files.h's.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "store/named_files.h"
#include "store/processors.h"
#include "store/system_file.h"

namespace store::os {
namespace {

int Descriptor(Native file) {
  return static_cast<int>(file);
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FlockRetrying(Native file, int operation) {
  int result;
  do {
    result = flock(Descriptor(file), operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

int LockOperation(LockKind kind) {
  return kind == LockKind::kShared ? LOCK_SH : LOCK_EX;
}

}  // namespace

ErrorCode LastError() {
  return static_cast<ErrorCode>(errno);
}

void SetLastError(ErrorCode code) {
  errno = static_cast<int>(code);
}

std::string ErrorText(ErrorCode code) {
  return std::strerror(static_cast<int>(code));
}

const ErrorCodes kErrorCodes = {EEXIST, ENOSPC, EISDIR, EINTR};

Native OpenExisting(const std::string& path, bool forWriting) {
  const int fd = OpenRetrying(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_NOCTTY);
  // A folder opens for reading, but holds no records (for writing it fails
  // by itself).
  struct stat status {};
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(fd);
    errno = EISDIR;
    return kNoFile;
  }
  return fd >= 0 ? fd : kNoFile;
}

Native CreateNew(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY, 0600);
  return fd >= 0 ? fd : kNoFile;
}

Native CreateUnnamed([[maybe_unused]] const std::string& folder) {
#ifdef O_TMPFILE
  const int fd = OpenRetrying(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
  // Naming it later goes through /proc; without it the file could not be named.
  if (fd >= 0 && access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) != 0) {
    close(fd);
    return kNoFile;
  }
  return fd >= 0 ? fd : kNoFile;
#else
  return kNoFile;
#endif
}

bool GiveName(Native file, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(Descriptor(file));
  return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

void Close(Native file) {
  close(Descriptor(file));
}

std::int64_t ReadAt(Native file, std::int64_t offset, void* buffer, std::size_t count) {
  ssize_t got;
  do {
    got = pread(Descriptor(file), buffer, count, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

std::int64_t WriteAt(Native file, std::int64_t offset, const void* bytes, std::size_t count) {
  ssize_t put;
  do {
    put = pwrite(Descriptor(file), bytes, count, static_cast<off_t>(offset));
  } while (put < 0 && errno == EINTR);
  return put;
}

std::int64_t Append(Native file, const void* bytes, std::size_t count) {
  ssize_t put;
  do {
    put = write(Descriptor(file), bytes, count);
  } while (put < 0 && errno == EINTR);
  return put;
}

std::int64_t Size(Native file) {
  struct stat status {};
  return fstat(Descriptor(file), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

bool Flush(Native file) {
  return fsync(Descriptor(file)) == 0;
}

bool TryLock(Native file, LockKind kind) {
  return FlockRetrying(file, LockOperation(kind) | LOCK_NB) == 0;
}

bool WaitForLock(Native file, LockKind kind) {
  return FlockRetrying(file, LockOperation(kind)) == 0;
}

void Unlock(Native file) {
  flock(Descriptor(file), LOCK_UN);
}

bool SameFile(Native file, const std::string& path) {
  struct stat open {};
  struct stat named {};
  return fstat(Descriptor(file), &open) == 0 && stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

namespace {

FileStamp StampFrom(const struct stat& status) {
  return {
      static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
      static_cast<std::int64_t>(status.st_size),
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

}  // namespace

bool StampOf(Native file, FileStamp* stamp) {
  struct stat status {};
  if (fstat(Descriptor(file), &status) != 0) {
    return false;
  }
  *stamp = StampFrom(status);
  return true;
}

bool StampOf(const std::string& path, FileStamp* stamp) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return false;
  }
  *stamp = StampFrom(status);
  return true;
}

bool IsSeparator(char c) {
  return c == '/';
}

Kind KindOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    return Kind::kMissing;
  }
  return S_ISREG(status.st_mode)   ? Kind::kFile
         : S_ISDIR(status.st_mode) ? Kind::kFolder
                                   : Kind::kOther;
}

std::string ResolvedPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  const std::string whole = resolved != nullptr ? resolved : path;
  free(resolved);
  return whole;
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* entries = opendir(folder.c_str());
  if (entries == nullptr) {
    return names;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names.push_back(name);
    }
  }
  closedir(entries);
  return names;
}

namespace {

constexpr char kAccessList[] = "system.posix_acl_access";

// The names of the extended attributes of the file at path.
std::vector<std::string> AttributeNames(const std::string& path) {
  std::vector<std::string> names;
  const ssize_t size = listxattr(path.c_str(), nullptr, 0);
  if (size <= 0) {
    return names;
  }
  std::string list(static_cast<std::size_t>(size), '\0');
  const ssize_t got = listxattr(path.c_str(), list.data(), list.size());
  for (std::size_t at = 0; got > 0 && at < static_cast<std::size_t>(got);) {
    const std::size_t end = list.find('\0', at);
    names.push_back(list.substr(at, end - at));
    at = end == std::string::npos ? list.size() : end + 1;
  }
  return names;
}

// Gives file the extended attribute name of the file at path; false when
// it could not be read or given.
bool TakeAttribute(int fd, const std::string& path, const std::string& name) {
  const ssize_t size = getxattr(path.c_str(), name.c_str(), nullptr, 0);
  if (size < 0) {
    return false;
  }
  std::string value(static_cast<std::size_t>(size), '\0');
  const ssize_t got = getxattr(path.c_str(), name.c_str(), value.data(), value.size());
  return got >= 0 &&
         fsetxattr(fd, name.c_str(), value.data(), static_cast<std::size_t>(got), 0) == 0;
}

}  // namespace

bool TakeAttributes(Native file, const std::string& from, bool* aclLost) {
  struct stat status {};
  if (stat(from.c_str(), &status) != 0) {
    return false;
  }
  // The owner too, where this program may give it (it may when run as root
  // on another user's file). A user who may not give the owner may still
  // give the group, as a member of it: the two are asked for one by one.
  const int fd = Descriptor(file);
  if (fchown(fd, status.st_uid, status.st_gid) != 0) {
    [[maybe_unused]] const int ignored = fchown(fd, static_cast<uid_t>(-1), status.st_gid);
  }
  if (fchmod(fd, status.st_mode & 07777) != 0) {
    return false;
  }
  // As cp -a keeps them: the access control list, which also sets the
  // group's permission bits again, and the other attributes this user may
  // give (a security label may need more than that, and is left as it is).
  bool lost = false;
  for (const std::string& name : AttributeNames(from)) {
    if (!TakeAttribute(fd, from, name) && name == kAccessList) {
      lost = true;
    }
  }
  if (aclLost != nullptr) {
    *aclLost = lost;
  }
  return true;
}

bool Link(const std::string& existing, const std::string& newName) {
  return link(existing.c_str(), newName.c_str()) == 0;
}

bool Remove(const std::string& path) {
  return unlink(path.c_str()) == 0 || errno == ENOENT;
}

Move MoveOver(const std::string& from, const std::string& to, const std::string&) {
  return rename(from.c_str(), to.c_str()) == 0 ? Move::kDone : Move::kFailed;
}

Move Exchange(const std::string& first, const std::string& second) {
#ifdef RENAME_EXCHANGE
  if (renameat2(AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE) == 0) {
    return Move::kDone;
  }
  return errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ? Move::kUnsupported
                                                                   : Move::kFailed;
#else
  return Move::kUnsupported;
#endif
}

bool SyncFolder(const std::string& folder) {
  const int fd = OpenRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) {
    return true;
  }
  const bool synced = fsync(fd) == 0;
  const int savedErrno = errno;
  close(fd);
  errno = savedErrno;
  return synced;
}

namespace {

// The signals that ask a program to end, and the mask that stood before the
// outermost HeldSignals of this thread.
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

thread_local int heldDepth = 0;
thread_local sigset_t maskBeforeHolding;

}  // namespace

HeldSignals::HeldSignals() {
  if (heldDepth++ == 0) {
    const sigset_t signals = EndingSignals();
    pthread_sigmask(SIG_BLOCK, &signals, &maskBeforeHolding);
  }
}

HeldSignals::~HeldSignals() {
  if (--heldDepth == 0) {
    const int savedErrno = errno;
    pthread_sigmask(SIG_SETMASK, &maskBeforeHolding, nullptr);
    errno = savedErrno;
  }
}

bool HeldSignals::Waiting() {
  sigset_t pending;
  if (sigpending(&pending) != 0) {
    return false;
  }
  return sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1 ||
         sigismember(&pending, SIGHUP) == 1;
}

}  // namespace store::os

namespace store {

std::vector<std::string> CommandLineWords(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
  return std::fopen(path.c_str(), mode);
}

std::filesystem::path FileSystemPath(const std::string& path) {
  return path;
}

// The processors the affinity mask leaves this process, as taskset or a
// container's limit sets it, which hardware_concurrency does not follow.
unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    return 1;
  }
  return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
}

}  // namespace store
