// The roster file on POSIX systems: positional reads and writes on one open
// descriptor, an advisory lock, and the replacement of a whole file by a
// new version through a temporary file and rename.

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "roster/roster_file.h"

namespace roster {

struct RosterFile::System {
  int fd = -1;
  std::string path;  // as it was opened, to tell whether it still names this file
};

struct FileReplacement::System {
  std::string name;           // the file to replace, as the caller named it
  std::string path;           // the file itself, past any symbolic link
  std::string temporaryPath;  // the new version, until it is renamed
  int fd = -1;
};

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor from programs started by this one; an inherited copy would
    // keep the flock held after Close.
    fd = open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      if (put == 0) {
        errno = ENOSPC;
      }
      return false;
    }
  }
  return true;
}

std::string Failure(const std::string& path, const std::string& what) {
  return path + ": " + what + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    return ".";
  }
  return slash == 0 ? "/" : path.substr(0, slash);
}

// After a rename the folder's entry must reach the disk as well.
void SyncFolder(const std::string& path) {
  const int fd = OpenRetrying(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// A copy of the file at from as a new file at to, for a file system without
// hard links (a memory stick formatted for the game's own system).
bool CopyFile(const std::string& from, const std::string& to) {
  const int in = OpenRetrying(from.c_str(), O_RDONLY);
  if (in < 0) {
    return false;
  }
  struct stat status {};
  const int out = fstat(in, &status) == 0
                      ? OpenRetrying(to.c_str(), O_WRONLY | O_CREAT | O_EXCL, status.st_mode & 0777)
                      : -1;
  bool copied = out >= 0;
  char buffer[65536];
  while (copied) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      copied = got == 0 && fsync(out) == 0;
      break;
    }
    copied = WriteAll(out, std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  const int savedErrno = errno;
  close(in);
  if (out >= 0) {
    close(out);
    if (!copied) {
      unlink(to.c_str());
    }
  }
  errno = savedErrno;
  return copied;
}

// The descriptor of an existing file, or -1 with a sentence in *error.
int OpenExisting(const std::string& path, int flags, std::string* error, const char* purpose) {
  int fd = OpenRetrying(path.c_str(), flags | O_NOCTTY);
  // A folder opens for reading, but holds no records (for writing it fails
  // by itself).
  struct stat status {};
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    close(fd);
    fd = -1;
    errno = EISDIR;
  }
  if (fd < 0 && error != nullptr) {
    *error = path + " cannot be opened for " + purpose + ": " + std::strerror(errno) + ".";
  }
  return fd;
}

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
  while (system_ && total < count) {
    const ssize_t got = pread(system_->fd, buffer + total, static_cast<std::size_t>(count - total),
                              static_cast<off_t>(offset + total));
    if (got > 0) {
      total += static_cast<int>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got < 0) {
        *error = std::strerror(errno);
      }
      break;  // the end of the file, or a file that cannot be read
    }
  }
  return total;
}

void RosterFile::WriteWithin(std::int64_t offset, std::string_view bytes) {
  struct stat status {};
  if (!system_ || fstat(system_->fd, &status) != 0 ||
      static_cast<std::int64_t>(status.st_size) <
          offset + static_cast<std::int64_t>(bytes.size())) {
    return;  // a short file from elsewhere must not grow bytes the game would read as records
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(system_->fd, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (put > 0) {
      done += static_cast<std::size_t>(put);
    } else if (put < 0 && errno == EINTR) {
      continue;
    } else {
      return;
    }
  }
}

std::int64_t RosterFile::Length() const {
  struct stat status {};
  if (!system_ || fstat(system_->fd, &status) != 0) {
    return -1;
  }
  return static_cast<std::int64_t>(status.st_size);
}

bool RosterFile::TryLock() {
  if (!system_) {
    return false;
  }
  int result;
  do {
    result = flock(system_->fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    return false;
  }
  // A program that held the lock may have put a new file in place since
  // this one was opened: the lock on the old one would protect nothing.
  struct stat open {};
  struct stat named {};
  if (fstat(system_->fd, &open) != 0 || stat(system_->path.c_str(), &named) != 0 ||
      open.st_dev != named.st_dev || open.st_ino != named.st_ino) {
    flock(system_->fd, LOCK_UN);
    return false;
  }
  return true;
}

void RosterFile::Close() {
  if (system_ && system_->fd >= 0) {
    close(system_->fd);
    system_->fd = -1;
  }
}

std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error) {
  const int fd = OpenExisting(path, O_RDWR, error, "reading and writing");
  if (fd < 0) {
    return std::nullopt;
  }
  return RosterFile(std::make_unique<RosterFile::System>(RosterFile::System{fd, path}));
}

std::optional<RosterFile> OpenRosterFileForReading(const std::string& path, std::string* error) {
  const int fd = OpenExisting(path, O_RDONLY, error, "reading");
  if (fd < 0) {
    return std::nullopt;
  }
  return RosterFile(std::make_unique<RosterFile::System>(RosterFile::System{fd, path}));
}

FileReplacement::FileReplacement(std::unique_ptr<System> system) : system_(std::move(system)) {}
FileReplacement::FileReplacement(FileReplacement&& other) noexcept = default;

FileReplacement::~FileReplacement() {
  if (system_ && system_->fd >= 0) {
    close(system_->fd);
    unlink(system_->temporaryPath.c_str());
  }
}

std::optional<FileReplacement> BeginFileReplacement(const std::string& named, std::string* error) {
  // Through a symbolic link the file it names is replaced, beside itself,
  // and the link stays a link.
  char* resolved = realpath(named.c_str(), nullptr);
  const std::string path = resolved != nullptr ? resolved : named;
  std::free(resolved);
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    *error = Failure(named, "cannot be read");
    return std::nullopt;
  }
  // mkstemp names the file; the dot hides it from a plain listing.
  const std::string folder = FolderOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = (slash == std::string::npos ? "" : folder + "/") + "." + name + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = Failure(folder, "cannot hold a new file");
    return std::nullopt;
  }
  // The owner too, where this program may give it (it may when run as root
  // on another user's file); the permission bits in any case.
  [[maybe_unused]] const int ignored = fchown(fd, status.st_uid, status.st_gid);
  if (fchmod(fd, status.st_mode & 07777) != 0) {
    *error = Failure(temporary, "cannot take the permissions of " + named);
    close(fd);
    unlink(temporary.c_str());
    return std::nullopt;
  }
  auto system = std::make_unique<FileReplacement::System>();
  system->name = named;
  system->path = path;
  system->temporaryPath = temporary;
  system->fd = fd;
  return FileReplacement(std::move(system));
}

bool FileReplacement::Write(std::string_view bytes, std::string* error) {
  if (!WriteAll(system_->fd, bytes)) {
    *error = Failure(system_->name, "the new version cannot be written");
    return false;
  }
  return true;
}

bool FileReplacement::Commit(const std::string& backupPath, std::string* error) {
  if (fsync(system_->fd) != 0) {
    *error = Failure(system_->name, "the new version cannot be written to the disk");
    return false;
  }
  // The old file first gets a second name beside the backup (no copy: the
  // path keeps the old file until the rename); only once the new version is
  // in place does that name replace an older backup, so a failure anywhere
  // leaves the old file and the older backup as they were.
  const std::string oldVersion = backupPath.empty() ? "" : backupPath + ".new";
  if (!oldVersion.empty()) {
    if (unlink(oldVersion.c_str()) != 0 && errno != ENOENT) {
      *error = Failure(oldVersion, "cannot be removed to make the backup");
      return false;
    }
    if (link(system_->path.c_str(), oldVersion.c_str()) != 0 &&
        !CopyFile(system_->path, oldVersion)) {
      *error = Failure(backupPath, "the backup cannot be made");
      return false;
    }
  }
  if (rename(system_->temporaryPath.c_str(), system_->path.c_str()) != 0) {
    *error = Failure(system_->name, "cannot be replaced");
    if (!oldVersion.empty()) {
      unlink(oldVersion.c_str());
    }
    return false;
  }
  close(system_->fd);
  system_->fd = -1;
  if (!oldVersion.empty() && rename(oldVersion.c_str(), backupPath.c_str()) != 0) {
    *error = Failure(backupPath, "the new version is in place, but the old one stays as " +
                                     oldVersion + " instead of the backup");
    SyncFolder(system_->path);
    return false;
  }
  SyncFolder(system_->path);
  return true;
}

}  // namespace roster
