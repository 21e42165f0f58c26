// A library for tests only, loaded with LD_PRELOAD into the built
// halvorsquint-roster, that makes system calls fail as the environment
// variable HALVORSQUINT_FAIL says, in one mode or several apart by commas:
//   write-enospc    every write to the new version of a roster (a file whose
//                   name starts with ".", or one without a name yet) fails
//                   with ENOSPC
//   kill-at-rename  the process is killed with SIGKILL when it renames a file
//   rename-eio      renaming a hidden file (the new version) fails with EIO
//   sigint-at-rename, sigterm-at-rename, sighup-at-rename
//                   the process sends itself that signal when it renames
//                   the new version into place
//   hold-at-fsync   the fsync of the new version waits until the file named
//                   by HALVORSQUINT_HOLD exists, once it has made that name
//                   with ".held" after it (so a test knows it is there)
//   hold-at-backup  the same at the rename of a file to a name ending in ".bak"
//   pread-eio       every positioned read (the roster's; the input is read
//                   with read) fails with EIO
//   pread-eio-past-4mib  so does every positioned read from 4 MiB on
//   pwrite-eio-second  the second positioned write into a file whose name
//                   ends in ".dat" (a roster written in place) fails with EIO
//   pwrite-eio-from-second  so do that one and every one after it
//   pwrite-eio      every positioned write to a roster (a file named
//                   rosters.dat) fails with EIO
//   fstat-eio       asking an open roster for its size and kind (fstat)
//                   fails with EIO
//   fsync-folder-eio  putting a folder on the disk (fsync of a folder) fails
//                   with EIO
//   no-threads      no thread can be started (EAGAIN), as when a system has
//                   none left to give
//   sigint-at-write the process sends itself SIGINT at a write to the new version
//   no-tmpfile      files without a name (O_TMPFILE) are refused, as file
//                   systems without them refuse them
//   no-exchange     swapping two names in one step is refused likewise
//   stat-eio        every status call on a name (stat, lstat, fstatat,
//                   statx) fails with EIO, as a failing disk makes them
// Renames are rename and renameat2 (which swaps two names in one step).
// Without the variable every call goes through unchanged.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

bool FailureIs(const char* mode) {
  const char* wanted = getenv("HALVORSQUINT_FAIL");
  const size_t length = strlen(mode);
  for (const char* at = wanted; at != nullptr && *at != '\0';) {
    const char* comma = strchr(at, ',');
    const size_t size = comma != nullptr ? static_cast<size_t>(comma - at) : strlen(at);
    if (size == length && strncmp(at, mode, length) == 0) {
      return true;
    }
    at = comma != nullptr ? comma + 1 : nullptr;
  }
  return false;
}

// The path of fd's file into target; false when it has none to tell.
bool PathOfFile(int fd, char (&target)[PATH_MAX]) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) {
    return false;
  }
  target[length] = '\0';
  return true;
}

// A file opened without a name shows as "/folder/#inode (deleted)".
bool IsNewVersion(int fd) {
  char target[PATH_MAX];
  if (!PathOfFile(fd, target)) {
    return false;
  }
  const char* slash = strrchr(target, '/');
  return slash != nullptr && (slash[1] == '.' || slash[1] == '#');
}

// Whether fd's file is named rosters.dat.
bool IsRoster(int fd) {
  char target[PATH_MAX];
  if (!PathOfFile(fd, target)) {
    return false;
  }
  const char* slash = strrchr(target, '/');
  return slash != nullptr && strcmp(slash + 1, "rosters.dat") == 0;
}

bool IsHiddenName(const char* path) {
  const char* slash = strrchr(path, '/');
  return (slash != nullptr ? slash[1] : path[0]) == '.';
}

bool EndsWith(const char* text, const char* end) {
  const size_t length = strlen(text);
  const size_t endLength = strlen(end);
  return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

// Makes HALVORSQUINT_HOLD.held, then waits (for a minute at most) until
// HALVORSQUINT_HOLD exists.
void Hold() {
  const char* release = getenv("HALVORSQUINT_HOLD");
  if (release == nullptr) {
    return;
  }
  char held[PATH_MAX];
  snprintf(held, sizeof held, "%s.held", release);
  close(open(held, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  for (int slice = 0; slice < 6000 && access(release, F_OK) != 0; ++slice) {
    const timespec pause = {0, 10'000'000};
    nanosleep(&pause, nullptr);
  }
}

// What the modes do at a rename of from to to; false with errno set when
// the rename is to fail.
bool BeforeRename(const char* from, const char* to) {
  if (FailureIs("kill-at-rename")) {
    raise(SIGKILL);
  }
  if (FailureIs("hold-at-backup") && EndsWith(to, ".bak")) {
    Hold();
  }
  if (!IsHiddenName(from)) {
    return true;
  }
  if (FailureIs("rename-eio")) {
    errno = EIO;
    return false;
  }
  const struct {
    const char* mode;
    int signal;
  } kSignals[] = {
      {"sigint-at-rename", SIGINT}, {"sigterm-at-rename", SIGTERM}, {"sighup-at-rename", SIGHUP}};
  for (const auto& row : kSignals) {
    if (FailureIs(row.mode)) {
      raise(row.signal);
    }
  }
  return true;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (FailureIs("write-enospc") && IsNewVersion(fd)) {
    errno = ENOSPC;
    return -1;
  }
  // To the process, as Ctrl-C sends it, whichever thread writes.
  if (FailureIs("sigint-at-write") && IsNewVersion(fd)) {
    kill(getpid(), SIGINT);
  }
  return realWrite(fd, bytes, count);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename realRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  return BeforeRename(from, to) ? realRename(from, to) : -1;
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) {
  using Rename = int (*)(int, const char*, int, const char*, unsigned int);
  static const Rename realRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "renameat2"));
  if (FailureIs("no-exchange") && (flags & RENAME_EXCHANGE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return BeforeRename(from, to) ? realRename(fromFolder, from, toFolder, to, flags) : -1;
}

namespace {

// Whether open was given a mode after its flags.
bool TakesMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  using Open = int (*)(const char*, int, ...);
  static const Open realOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = TakesMode(flags) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  if (FailureIs("no-tmpfile") && (flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return realOpen(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
  va_list rest;
  va_start(rest, flags);
  const mode_t mode = TakesMode(flags) ? va_arg(rest, mode_t) : 0;
  va_end(rest);
  return open(path, flags, mode);
}

extern "C" int fsync(int fd) {
  using Sync = int (*)(int);
  static const Sync realSync = reinterpret_cast<Sync>(dlsym(RTLD_NEXT, "fsync"));
  if (FailureIs("hold-at-fsync") && IsNewVersion(fd)) {
    Hold();
  }
  struct stat status {};
  if (FailureIs("fsync-folder-eio") && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    errno = EIO;
    return -1;
  }
  return realSync(fd);
}

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  using Read = ssize_t (*)(int, void*, size_t, off_t);
  static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "pread"));
  if (FailureIs("pread-eio") || (FailureIs("pread-eio-past-4mib") && offset >= (4 << 20))) {
    errno = EIO;
    return -1;
  }
  return realRead(fd, bytes, count, offset);
}

namespace {

// Whether fd's file is named NAME.dat.
bool IsRosterInPlace(int fd) {
  char target[PATH_MAX];
  return PathOfFile(fd, target) && EndsWith(target, ".dat");
}

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  using Write = ssize_t (*)(int, const void*, size_t, off_t);
  static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pwrite"));
  static int inPlace = 0;  // the roster's writes so far (serve writes one batch at a time)
  if (FailureIs("pwrite-eio") && IsRoster(fd)) {
    errno = EIO;
    return -1;
  }
  const bool second = FailureIs("pwrite-eio-second");
  const bool fromSecond = FailureIs("pwrite-eio-from-second");
  if ((second || fromSecond) && IsRosterInPlace(fd)) {
    ++inPlace;
    if (inPlace == 2 || (fromSecond && inPlace > 2)) {
      errno = EIO;
      return -1;
    }
  }
  return realWrite(fd, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* bytes, size_t count, off_t offset) {
  return pwrite(fd, bytes, count, offset);
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
  return pread(fd, bytes, count, offset);
}

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const Create realCreate = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
  if (FailureIs("no-threads")) {
    return EAGAIN;
  }
  return realCreate(thread, attributes, start, argument);
}

extern "C" int fstat(int fd, struct stat* status) {
  using Stat = int (*)(int, struct stat*);
  static const Stat realStat = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "fstat"));
  if (FailureIs("fstat-eio") && IsRoster(fd)) {
    errno = EIO;
    return -1;
  }
  return realStat(fd, status);
}

// The same structure as stat on the 64-bit systems the tests run on.
extern "C" int fstat64(int fd, struct stat64* status) {
  return fstat(fd, reinterpret_cast<struct stat*>(status));
}

// Status calls on a name; those on an open file (fstat, or an empty name
// with AT_EMPTY_PATH) go through. True, with errno set, when one is to fail.
bool StatFails(const char* path) {
  if (!FailureIs("stat-eio") || path == nullptr || path[0] == '\0') {
    return false;
  }
  errno = EIO;
  return true;
}

// The call of the system's function name with arguments, unless StatFails(path).
template <typename Function, typename... Arguments>
int StatUnlessFailed(const char* name, const char* path, Arguments... arguments) {
  static_assert(sizeof...(Arguments) > 0);
  const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  return StatFails(path) ? -1 : real(arguments...);
}

extern "C" int stat(const char* path, struct stat* status) {
  return StatUnlessFailed<int (*)(const char*, struct stat*)>("stat", path, path, status);
}

extern "C" int lstat(const char* path, struct stat* status) {
  return StatUnlessFailed<int (*)(const char*, struct stat*)>("lstat", path, path, status);
}

extern "C" int fstatat(int folder, const char* path, struct stat* status, int flags) {
  return StatUnlessFailed<int (*)(int, const char*, struct stat*, int)>("fstatat", path, folder,
                                                                        path, status, flags);
}

extern "C" int statx(int folder, const char* path, int flags, unsigned mask, struct statx* status) {
  return StatUnlessFailed<int (*)(int, const char*, int, unsigned, struct statx*)>(
      "statx", path, folder, path, flags, mask, status);
}
