// A library for tests only, loaded with LD_PRELOAD into the built
// halvorsquint-roster, that makes one system call fail as the environment
// variable HALVORSQUINT_FAIL says:
//   write-enospc    every write to the new version of a roster (a file whose
//                   name starts with ".", or one without a name yet) fails
//                   with ENOSPC
//   kill-at-rename  the process is killed with SIGKILL when it renames a file
//   rename-eio      renaming a hidden file (the new version) fails with EIO
//   pread-eio       every positioned read (the roster's; the input is read
//                   with read) fails with EIO
// Without the variable every call goes through unchanged.

#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

bool FailureIs(const char* mode) {
  const char* wanted = getenv("HALVORSQUINT_FAIL");
  return wanted != nullptr && strcmp(wanted, mode) == 0;
}

// A file opened without a name shows as "/folder/#inode (deleted)".
bool IsNewVersion(int fd) {
  char link[64];
  char target[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length <= 0) {
    return false;
  }
  target[length] = '\0';
  const char* slash = strrchr(target, '/');
  return slash != nullptr && (slash[1] == '.' || slash[1] == '#');
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  using Write = ssize_t (*)(int, const void*, size_t);
  static const Write realWrite = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "write"));
  if (FailureIs("write-enospc") && IsNewVersion(fd)) {
    errno = ENOSPC;
    return -1;
  }
  return realWrite(fd, bytes, count);
}

extern "C" int rename(const char* from, const char* to) {
  using Rename = int (*)(const char*, const char*);
  static const Rename realRename = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
  if (FailureIs("kill-at-rename")) {
    raise(SIGKILL);
  }
  const char* slash = strrchr(from, '/');
  if (FailureIs("rename-eio") && (slash != nullptr ? slash[1] : from[0]) == '.') {
    errno = EIO;
    return -1;
  }
  return realRename(from, to);
}

extern "C" ssize_t pread(int fd, void* bytes, size_t count, off_t offset) {
  using Read = ssize_t (*)(int, void*, size_t, off_t);
  static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "pread"));
  if (FailureIs("pread-eio")) {
    errno = EIO;
    return -1;
  }
  return realRead(fd, bytes, count, offset);
}

extern "C" ssize_t pread64(int fd, void* bytes, size_t count, off_t offset) {
  return pread(fd, bytes, count, offset);
}
