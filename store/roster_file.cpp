#include "store/roster_file.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <utility>

#include "store/named_files.h"
#include "store/record_blocks.h"
#include "store/system_file.h"

namespace store {

// ---- the open file ---------------------------------------------------------

std::string SizeFailure(const std::string& path) {
  return path + ": cannot be read: " + os::ErrorText(os::LastError());
}

struct RosterFile::System {
  os::Native file = os::kNoFile;
  std::string path;  // as it was opened, to tell whether it still names this file
  bool writable = false;
  bool inPlace = false;  // opened by OpenRosterFileInPlace
  bool locked = false;   // holds a lock on the file that the path named then
  bool moved = false;    // LockTheNamedFile moved on to another file

  ~System() {
    if (file != os::kNoFile) {
      os::Close(file);  // gives up the lock too
    }
  }

  static const std::string& PathOf(const RosterFile& file) { return file.system_->path; }

  static std::optional<RosterFile> Open(const std::string& path, bool forWriting, bool inPlace,
                                        std::string* error) {
    const os::Native file = os::OpenExisting(path, forWriting);
    if (file == os::kNoFile) {
      if (error != nullptr) {
        *error = path + " cannot be opened for " +
                 (forWriting ? "reading and writing" : "reading") + ": " +
                 os::ErrorText(os::LastError()) + ".";
      }
      return std::nullopt;
    }
    // A file whose length cannot be told cannot be read whole either.
    if (os::Size(file) < 0) {
      if (error != nullptr) {
        *error = SizeFailure(path);
      }
      os::Close(file);
      return std::nullopt;
    }
    auto system = std::make_unique<System>();
    system->file = file;
    system->path = path;
    system->writable = forWriting;
    RosterFile opened(std::move(system));
    if (inPlace) {
      // Refused while a replacement is under way; the first write waits then.
      opened.TryLock(LockKind::kShared);
      opened.system_->inPlace = true;
    }
    return opened;
  }

  // Before the first write of a file opened in place that did not get its
  // lock at the start: waits for the shared lock, and while the path names
  // another file than the open one, moves on to that one.
  bool LockTheNamedFile() {
    for (;;) {
      if (!os::WaitForLock(file, LockKind::kShared)) {
        return false;
      }
      if (os::SameFile(file, path)) {
        locked = true;
        return true;
      }
      os::Unlock(file);
      const os::Native named = os::OpenExisting(path, true);
      if (named == os::kNoFile) {
        return false;  // no file to write into; the next write tries again
      }
      os::Close(file);
      file = named;
      moved = true;
    }
  }
};

RosterFile::RosterFile(std::unique_ptr<System> system) : system_(std::move(system)) {}
RosterFile::RosterFile(RosterFile&& other) noexcept = default;
RosterFile& RosterFile::operator=(RosterFile&& other) noexcept = default;
RosterFile::~RosterFile() = default;

int RosterFile::ReadAt(std::int64_t offset, unsigned char* buffer, int count) const {
  std::string ignored;  // the rest reads as -1
  return ReadAt(offset, buffer, count, &ignored);
}

int RosterFile::ReadAt(std::int64_t offset, unsigned char* buffer, int count,
                       std::string* error) const {
  int total = 0;
  while (system_ && system_->file != os::kNoFile && total < count) {
    const std::int64_t got = os::ReadAt(system_->file, offset + total, buffer + total,
                                        static_cast<std::size_t>(count - total));
    if (got < 0) {
      *error = os::ErrorText(os::LastError());
    }
    if (got <= 0) {
      break;  // the end of the file, or a file that cannot be read
    }
    total += static_cast<int>(got);
  }
  return total;
}

bool RosterFile::WriteWithin(std::int64_t offset, std::string_view bytes) {
  if (!system_ || system_->file == os::kNoFile || !system_->writable) {
    return false;
  }
  if (system_->inPlace && !system_->locked && !system_->LockTheNamedFile()) {
    return false;
  }
  if (Length() < offset + static_cast<std::int64_t>(bytes.size())) {
    return false;  // a short file from elsewhere must not grow bytes the game would read as records
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t put = os::WriteAt(system_->file, offset + static_cast<std::int64_t>(done),
                                         bytes.data() + done, bytes.size() - done);
    if (put <= 0) {
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool RosterFile::TakeTheNamedFile() {
  if (!system_ || !system_->inPlace || system_->locked || !system_->writable) {
    return false;
  }
  system_->LockTheNamedFile();
  return std::exchange(system_->moved, false);
}

bool RosterFile::Flush() {
  return system_ && system_->file != os::kNoFile && os::Flush(system_->file);
}

std::int64_t RosterFile::Length() const {
  return system_ && system_->file != os::kNoFile ? os::Size(system_->file) : -1;
}

std::optional<FileStamp> RosterFile::Stamp() const {
  FileStamp stamp;
  if (!system_ || system_->file == os::kNoFile || !os::StampOf(system_->file, &stamp)) {
    return std::nullopt;
  }
  return stamp;
}

std::optional<FileStamp> StampOfPath(const std::string& path) {
  FileStamp stamp;
  if (!os::StampOf(path, &stamp)) {
    return std::nullopt;
  }
  return stamp;
}

bool RosterFile::TryLock(LockKind kind) {
  if (!system_ || system_->file == os::kNoFile) {
    return false;
  }
  if (system_->locked) {
    return true;
  }
  if (!os::TryLock(system_->file, kind)) {
    return false;
  }
  // A program that held the lock may have put a new file in place since
  // this one was opened: the lock on the old one would protect nothing.
  if (!os::SameFile(system_->file, system_->path)) {
    os::Unlock(system_->file);
    return false;
  }
  system_->locked = true;
  return true;
}

void RosterFile::Close() {
  if (system_ && system_->file != os::kNoFile) {
    os::Close(system_->file);
    system_->file = os::kNoFile;
    system_->locked = false;
  }
}

std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error) {
  return RosterFile::System::Open(path, true, false, error);
}

std::optional<RosterFile> OpenRosterFileForReading(const std::string& path, std::string* error) {
  return RosterFile::System::Open(path, false, false, error);
}

std::optional<RosterFile> OpenRosterFileInPlace(const std::string& path, std::string* error) {
  return RosterFile::System::Open(path, true, true, error);
}

// ---- names beside a file ---------------------------------------------------

namespace {

std::size_t LastSeparator(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (os::IsSeparator(path[i - 1])) {
      return i - 1;
    }
  }
  return std::string::npos;
}

std::string FolderOf(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  if (separator == std::string::npos) {
    return ".";
  }
  return separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
}

std::string NameOf(const std::string& path) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The path of another name in the folder of path.
std::string Beside(const std::string& path, const std::string& name) {
  const std::size_t separator = LastSeparator(path);
  return separator == std::string::npos ? name : path.substr(0, separator + 1) + name;
}

std::string Failure(const std::string& path, const std::string& what) {
  return path + ": " + what + ": " + os::ErrorText(os::LastError());
}

// The hidden name of a new version of the file called name: a dot, the
// name, a dot and six letters or digits.
constexpr int kTemporaryLetters = 6;

std::string TemporaryName(const std::string& name) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::mt19937_64 random{std::random_device{}()};
  std::string temporary = "." + name + ".";
  for (int letter = 0; letter < kTemporaryLetters; ++letter) {
    temporary.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  }
  return temporary;
}

bool IsTemporaryName(const std::string& candidate, const std::string& name) {
  const std::string prefix = "." + name + ".";
  if (candidate.size() != prefix.size() + kTemporaryLetters ||
      candidate.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (std::size_t i = prefix.size(); i < candidate.size(); ++i) {
    if (std::isalnum(static_cast<unsigned char>(candidate[i])) == 0) {
      return false;
    }
  }
  return true;
}

// The number of a numbered backup FILE.~N~ of the file called name, or 0.
long long BackupNumber(const std::string& candidate, const std::string& name) {
  const std::string prefix = name + ".~";
  if (candidate.size() < prefix.size() + 2 || candidate.compare(0, prefix.size(), prefix) != 0 ||
      candidate.back() != '~' || candidate[prefix.size()] == '0') {
    return 0;
  }
  long long number = 0;
  for (std::size_t i = prefix.size(); i + 1 < candidate.size(); ++i) {
    const char c = candidate[i];
    if (c < '0' || c > '9' || number > 100'000'000'000LL) {
      return 0;
    }
    number = number * 10 + (c - '0');
  }
  return number;
}

// Opens the file at from and gives its bytes to a new file at to, for a
// file system without hard links (a memory stick formatted for the game's
// own system).
bool CopyFile(const std::string& from, const std::string& to) {
  const os::Native in = os::OpenExisting(from, false);
  if (in == os::kNoFile) {
    return false;
  }
  const os::Native out = os::CreateNew(to);
  bool copied = out != os::kNoFile && os::TakeAttributes(out, from);
  std::int64_t offset = 0;
  char buffer[65536];
  while (copied) {
    const std::int64_t got = os::ReadAt(in, offset, buffer, sizeof buffer);
    if (got <= 0) {
      copied = got == 0 && os::Flush(out);
      break;
    }
    offset += got;
    for (std::int64_t done = 0; copied && done < got;) {
      const std::int64_t put = os::Append(out, buffer + done, static_cast<std::size_t>(got - done));
      copied = put > 0;
      done += put;
    }
  }
  const os::ErrorCode code = os::LastError();
  os::Close(in);
  if (out != os::kNoFile) {
    os::Close(out);
    if (!copied) {
      os::Remove(to);
    }
  }
  os::SetLastError(code);
  return copied;
}

}  // namespace

// ---- backups ---------------------------------------------------------------

namespace {

struct BackupWord {
  const char* word;
  BackupControl control;
};

constexpr BackupWord kBackupWords[] = {
    {"none", BackupControl::kNone},         {"off", BackupControl::kNone},
    {"simple", BackupControl::kSimple},     {"never", BackupControl::kSimple},
    {"existing", BackupControl::kExisting}, {"nil", BackupControl::kExisting},
    {"numbered", BackupControl::kNumbered}, {"t", BackupControl::kNumbered},
};

}  // namespace

std::optional<BackupControl> ParseBackupControl(std::string_view word) {
  std::optional<BackupControl> found;
  for (const BackupWord& row : kBackupWords) {
    const std::string_view name = row.word;
    if (name == word) {
      return row.control;
    }
    if (!word.empty() && name.starts_with(word)) {
      if (found && *found != row.control) {
        return std::nullopt;  // the beginning of two
      }
      found = row.control;
    }
  }
  return found;
}

std::string BackupControlWords() {
  std::string words;
  for (const BackupWord& row : kBackupWords) {
    words += (words.empty() ? "" : ", ") + std::string(row.word);
  }
  return words;
}

std::string BackupPathFor(const std::string& path, BackupControl control) {
  if (control == BackupControl::kNone) {
    return "";
  }
  if (control == BackupControl::kSimple) {
    return path + ".bak";
  }
  const std::string name = NameOf(path);
  long long highest = 0;
  for (const std::string& candidate : os::NamesIn(FolderOf(path))) {
    highest = std::max(highest, BackupNumber(candidate, name));
  }
  if (control == BackupControl::kExisting && highest == 0) {
    return path + ".bak";
  }
  return path + ".~" + std::to_string(highest + 1) + "~";
}

namespace {

// Whether the two files hold the same bytes (also when they are one file).
bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code failed;
  if (std::filesystem::equivalent(FileSystemPath(a), FileSystemPath(b), failed)) {
    return true;
  }
  std::ifstream first(FileSystemPath(a), std::ios::binary);
  std::ifstream second(FileSystemPath(b), std::ios::binary);
  if (!first || !second) {
    return false;
  }
  std::vector<char> x(std::size_t{1} << 16);
  std::vector<char> y(x.size());
  for (;;) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (first.gcount() != second.gcount() ||
        !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) {
      return false;
    }
    if (first.gcount() == 0) {
      return true;
    }
  }
}

// Whether the file at a was last changed before the one at b.
bool ChangedBefore(const std::string& a, const std::string& b) {
  std::error_code failedA;
  std::error_code failedB;
  const auto timeA = std::filesystem::last_write_time(FileSystemPath(a), failedA);
  const auto timeB = std::filesystem::last_write_time(FileSystemPath(b), failedB);
  return !failedA && !failedB && timeA < timeB;
}

// Whether leftover, beside the file at resolved, is an earlier version of it
// that no other file holds. A hidden new version that never took the file's
// place was written after the file's last change; the old file that took
// the hidden name in the swap was changed before the new version was made.
bool OnlyCopyOfAVersion(const std::string& leftover, const std::string& resolved, bool hiddenName) {
  if (SameBytes(leftover, resolved)) {
    return false;
  }
  if (hiddenName && !ChangedBefore(leftover, resolved)) {
    return false;
  }
  const std::string name = NameOf(resolved);
  for (const std::string& candidate : os::NamesIn(FolderOf(resolved))) {
    if ((candidate == name + ".bak" || BackupNumber(candidate, name) > 0) &&
        SameBytes(leftover, Beside(resolved, candidate))) {
      return false;
    }
  }
  return true;
}

// Gives leftover the next numbered backup's name (the .bak may be what the
// coming replacement puts its old file into); a line for the user, or ""
// when it could not be moved (it then stays where it is).
std::string KeepAsBackup(const std::string& leftover, const std::string& path,
                         const std::string& resolved) {
  const std::string backup = BackupPathFor(resolved, BackupControl::kNumbered);
  if (os::MoveOver(leftover, backup, "") != os::Move::kDone) {
    return "";
  }
  return path + ": a run that was stopped left an earlier version as " + NameOf(leftover) +
         "; it is kept as " + NameOf(backup);
}

// Removes the old version a stopped replacement left on its way to the
// backup at leftover, unless it is the only copy of that version; false
// (and *error) when it stays.
bool RemoveOnItsWay(const std::string& leftover, const std::string& resolved, std::string* error) {
  if (os::KindOf(leftover) == os::Kind::kMissing) {
    return true;
  }
  if (OnlyCopyOfAVersion(leftover, resolved, false)) {
    *error = leftover + ": holds the only copy of an earlier version of " + NameOf(resolved) +
             "; move it away, then try again";
    return false;
  }
  if (!os::Remove(leftover)) {
    *error = Failure(leftover, "cannot be removed to make the backup");
    return false;
  }
  return true;
}

}  // namespace

// After the new version took the place of the file at path (named so by
// the caller): its folder's entry on the disk too; false (and *error) when
// the system says that it could not.
bool SyncedInPlace(const std::string& name, const std::string& path, std::string* error) {
  if (os::SyncFolder(FolderOf(path))) {
    return true;
  }
  *error = Failure(name, "the new version is in place, but its folder cannot be put on the disk");
  return false;
}

// ---- the new version of a file --------------------------------------------

struct FileReplacement::System {
  std::string name;           // the file to replace, as the caller named it
  std::string path;           // the file itself, past any symbolic link
  std::string temporaryPath;  // the new version's name while it has one of its own
  os::Native file = os::kNoFile;
  // While the new version has a name, a signal to end would leave it
  // behind: signals wait, and Write gives up once one has come.
  std::optional<os::HeldSignals> heldSignals;

  ~System() {
    if (file != os::kNoFile) {
      os::Close(file);
    }
    if (!temporaryPath.empty()) {
      os::Remove(temporaryPath);
    }
  }

  // A new version of the file at named, with the attributes of the file at
  // attributesFrom.
  static std::optional<FileReplacement> Begin(const std::string& named,
                                              const std::string& attributesFrom, std::string* error,
                                              std::vector<std::string>* notes = nullptr) {
    auto system = std::make_unique<System>();
    system->name = named;
    system->path = os::ResolvedPath(named);
    const std::string folder = FolderOf(system->path);
    // Where the system has files without a name, the new version has none
    // until it is whole, so that no end of the program leaves it behind.
    system->file = os::CreateUnnamed(folder);
    if (system->file == os::kNoFile) {
      system->heldSignals.emplace();
      for (int attempt = 0; attempt < 100 && system->file == os::kNoFile; ++attempt) {
        system->temporaryPath = Beside(system->path, TemporaryName(NameOf(system->path)));
        system->file = os::CreateNew(system->temporaryPath);
        if (system->file == os::kNoFile && os::LastError() != os::kErrorCodes.fileExists) {
          break;
        }
      }
      if (system->file == os::kNoFile) {
        system->temporaryPath.clear();
        *error = Failure(folder, "cannot hold a new file");
        return std::nullopt;
      }
    }
    bool aclLost = false;
    if (!os::TakeAttributes(system->file, attributesFrom, &aclLost)) {
      *error = Failure(system->temporaryPath.empty() ? folder : system->temporaryPath,
                       "cannot take the permissions of " + named);
      return std::nullopt;
    }
    if (aclLost && notes != nullptr) {
      notes->push_back(named +
                       ": its access control list cannot be given to the new version, which has "
                       "the permission bits only; set the list again");
    }
    // Before it takes the old file's place, so that no other program can
    // lock the file at the path between the rename and this program's end.
    os::TryLock(system->file, LockKind::kExclusive);
    return FileReplacement(std::move(system));
  }

  // Gives the new version a name of its own, beside the file, once it is whole.
  bool Name() {
    for (int attempt = 0; attempt < 100 && temporaryPath.empty(); ++attempt) {
      const std::string candidate = Beside(path, TemporaryName(NameOf(path)));
      if (os::GiveName(file, candidate)) {
        temporaryPath = candidate;
      } else if (os::LastError() != os::kErrorCodes.fileExists) {
        break;
      }
    }
    return !temporaryPath.empty();
  }

  // The replacement where names cannot be swapped. The old file first gets
  // a second name beside the backup (no copy: the path keeps the old file
  // until the rename); only once the new version is in place does that
  // name replace an older backup, so a failure anywhere leaves the old file
  // and the older backup as they were.
  bool ReplaceKeepingALink(const std::string& backupPath, std::string* error) {
    const std::string oldVersion = backupPath.empty() ? "" : backupPath + ".new";
    if (!oldVersion.empty()) {
      if (!RemoveOnItsWay(oldVersion, path, error)) {
        return false;
      }
      if (!os::Link(path, oldVersion) && !CopyFile(path, oldVersion)) {
        *error = Failure(backupPath, "the backup cannot be made");
        return false;
      }
    }
    const auto dropOldVersion = [&] {
      if (!oldVersion.empty()) {
        const os::ErrorCode code = os::LastError();
        os::Remove(oldVersion);
        os::SetLastError(code);
      }
    };
    const std::string aside = temporaryPath + ".old";
    switch (os::MoveOver(temporaryPath, path, aside)) {
      case os::Move::kDone:
        break;
      case os::Move::kAside:
        *error = Failure(name, "cannot be replaced; the old file is " + aside +
                                   " and the new one " + temporaryPath);
        temporaryPath.clear();  // the new version stays, under its own name
        return false;
      default:
        *error = Failure(name, "cannot be replaced");
        dropOldVersion();
        return false;
    }
    temporaryPath.clear();
    // The new version keeps its lock (and this program the file) until the
    // replacement is dropped: the backup's move comes first.
    if (!oldVersion.empty() && os::MoveOver(oldVersion, backupPath, "") != os::Move::kDone) {
      *error = Failure(backupPath, "the new version is in place, but the old one stays as " +
                                       oldVersion + " instead of the backup");
      os::SyncFolder(FolderOf(path));
      return false;
    }
    return SyncedInPlace(name, path, error);
  }
};

FileReplacement::FileReplacement(std::unique_ptr<System> system) : system_(std::move(system)) {}
FileReplacement::FileReplacement(FileReplacement&& other) noexcept = default;
FileReplacement::~FileReplacement() = default;

std::optional<FileReplacement> BeginFileReplacement(const std::string& path, std::string* error,
                                                    std::vector<std::string>* notes) {
  const std::string resolved = os::ResolvedPath(path);
  if (os::KindOf(resolved) == os::Kind::kMissing) {
    *error = Failure(path, "cannot be read");
    return std::nullopt;
  }
  // The caller holds the exclusive lock, so no other replacement of this
  // file is under way: a hidden new version beside it, or an old version on
  // its way to the backup, was left by one that was stopped.
  const std::string name = NameOf(resolved);
  for (const std::string& candidate : os::NamesIn(FolderOf(resolved))) {
    const bool hidden = IsTemporaryName(candidate, name);
    const bool onItsWay = candidate.size() > name.size() + 4 && candidate.ends_with(".new") &&
                          (candidate == name + ".bak.new" ||
                           BackupNumber(candidate.substr(0, candidate.size() - 4), name) > 0);
    if (!hidden && !onItsWay) {
      continue;
    }
    const std::string leftover = Beside(resolved, candidate);
    if (!OnlyCopyOfAVersion(leftover, resolved, hidden)) {
      os::Remove(leftover);
      continue;
    }
    // Never removed: one that cannot be moved stays where it is, and the
    // replacement refuses to take its name.
    const std::string line = KeepAsBackup(leftover, path, resolved);
    if (!line.empty() && notes != nullptr) {
      notes->push_back(line);
    }
  }
  return FileReplacement::System::Begin(path, resolved, error, notes);
}

std::optional<FileReplacement> BeginNewFile(const std::string& path,
                                            const std::string& attributesFrom, std::string* error) {
  return FileReplacement::System::Begin(path, attributesFrom, error);
}

bool FileReplacement::Write(std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    if (os::HeldSignals::Waiting()) {
      os::SetLastError(os::kErrorCodes.interrupted);
      *error = Failure(system_->name, "the new version cannot be written");
      return false;
    }
    const std::int64_t put = os::Append(system_->file, bytes.data(), bytes.size());
    if (put <= 0) {
      if (put == 0) {
        os::SetLastError(os::kErrorCodes.diskFull);
      }
      *error = Failure(system_->name, "the new version cannot be written");
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool FileReplacement::WriteOver(std::int64_t offset, std::string_view bytes, std::string* error) {
  while (!bytes.empty()) {
    const std::int64_t put = os::WriteAt(system_->file, offset, bytes.data(), bytes.size());
    if (put <= 0) {
      if (put == 0) {
        os::SetLastError(os::kErrorCodes.diskFull);
      }
      *error = Failure(system_->name, "the new version cannot be written");
      return false;
    }
    offset += put;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool FileReplacement::Commit(const std::string& backupPath, std::string* error) {
  // A signal to end now would cut the protocol below in two; it waits until
  // the old file, or the new one with its backup, is all there is.
  const os::HeldSignals heldSignals;
  System& system = *system_;
  // One that came while the new version was written ends the run before
  // anything moves.
  if (os::HeldSignals::Waiting()) {
    os::SetLastError(os::kErrorCodes.interrupted);
    *error = Failure(system.name, "the new version cannot be written");
    return false;
  }
  if (!os::Flush(system.file)) {
    *error = Failure(system.name, "the new version cannot be written to the disk");
    return false;
  }
  if (!backupPath.empty() && os::KindOf(backupPath) == os::Kind::kFolder) {
    os::SetLastError(os::kErrorCodes.isFolder);
    *error = Failure(backupPath, "the backup cannot be made");
    return false;
  }
  if (system.temporaryPath.empty() && !system.Name()) {
    *error = Failure(FolderOf(system.path), "cannot hold a new file");
    return false;
  }
  // Where the system swaps two names in one step, the old file takes the
  // new version's name as the new version takes its place, then moves on to
  // the backup: at no moment does more than one file stand beside the
  // roster, whenever the program is stopped. The backup must be in the same
  // folder for that last move.
  if (!backupPath.empty() && FolderOf(system.path) == os::ResolvedPath(FolderOf(backupPath))) {
    // The old file that a replacement stopped by force left on its way to
    // the backup gives way to this one's, as an older backup does.
    if (!RemoveOnItsWay(backupPath + ".new", system.path, error)) {
      return false;
    }
    switch (os::Exchange(system.temporaryPath, system.path)) {
      case os::Move::kDone:
        if (os::MoveOver(system.temporaryPath, backupPath, "") != os::Move::kDone) {
          *error = Failure(backupPath, "the new version is in place, but the old one stays as " +
                                           system.temporaryPath + " instead of the backup");
          system.temporaryPath.clear();
          os::SyncFolder(FolderOf(system.path));
          return false;
        }
        system.temporaryPath.clear();
        return SyncedInPlace(system.name, system.path, error);
      case os::Move::kFailed:
        *error = Failure(system.name, "cannot be replaced");
        return false;
      case os::Move::kAside:
      case os::Move::kUnsupported:
        break;
    }
  }
  return system.ReplaceKeepingALink(backupPath, error);
}

EndingSignalsHeld::EndingSignalsHeld() : held_(std::make_unique<os::HeldSignals>()) {}
EndingSignalsHeld::~EndingSignalsHeld() = default;

namespace {

// A copy that a kill stopped before its rename holds nothing the roster
// does not: it was made before the first change.
void RemoveCopiesLeftBehind(const std::string& backupPath) {
  for (const std::string& candidate : os::NamesIn(FolderOf(backupPath))) {
    if (IsTemporaryName(candidate, NameOf(backupPath))) {
      os::Remove(Beside(backupPath, candidate));
    }
  }
}

// A new file under a hidden name beside path, into *temporary; kNoFile when
// none could be made.
os::Native CreateBeside(const std::string& path, std::string* temporary) {
  os::Native created = os::kNoFile;
  for (int attempt = 0; attempt < 100 && created == os::kNoFile; ++attempt) {
    *temporary = Beside(path, TemporaryName(NameOf(path)));
    created = os::CreateNew(*temporary);
    if (created == os::kNoFile && os::LastError() != os::kErrorCodes.fileExists) {
      break;
    }
  }
  return created;
}

// Appends the whole of file to copy, a block at a time, counting the bytes
// into *copied; false (the system's error set) when a write failed.
bool AppendBlocks(const RosterFile& file, os::Native copy, std::int64_t* copied) {
  RecordBlocks blocks(file);
  for (std::span<unsigned char> block = blocks.NextBlock(); !block.empty();
       block = blocks.NextBlock()) {
    for (std::size_t done = 0; done < block.size();) {
      const std::int64_t put = os::Append(copy, block.data() + done, block.size() - done);
      if (put <= 0) {
        if (put == 0) {
          os::SetLastError(os::kErrorCodes.diskFull);
        }
        return false;
      }
      done += static_cast<std::size_t>(put);
    }
    *copied += static_cast<std::int64_t>(block.size());
  }
  return true;
}

}  // namespace

bool CopyToBackup(const RosterFile& file, const std::string& backupPath, std::string* error) {
  // The copy is a new file beside the backup's name, renamed over that name
  // once whole: a symbolic link there is replaced, never followed, so the
  // file it leads to is never written. A signal to end waits while the
  // copy has a name of its own.
  const os::HeldSignals heldSignals;
  const std::string roster = RosterFile::System::PathOf(file);
  RemoveCopiesLeftBehind(backupPath);
  std::string temporary;
  os::Native copy = CreateBeside(backupPath, &temporary);
  if (copy == os::kNoFile) {
    *error = Failure(FolderOf(backupPath), "cannot hold a new file") + "; no backup is made";
    return false;
  }
  const auto fail = [&](const std::string& line) {
    *error = line;
    if (copy != os::kNoFile) {
      os::Close(copy);
    }
    const os::ErrorCode code = os::LastError();
    os::Remove(temporary);
    os::SetLastError(code);
    return false;
  };
  if (!os::TakeAttributes(copy, roster)) {
    return fail(Failure(temporary, "cannot take the permissions of " + roster));
  }
  std::int64_t copied = 0;
  if (!AppendBlocks(file, copy, &copied)) {
    return fail(Failure(backupPath, "the backup cannot be written"));
  }
  if (copied != file.Length()) {
    return fail(roster + ": cannot be read whole; no backup is made");
  }
  if (!os::Flush(copy)) {
    return fail(Failure(backupPath, "the backup cannot be written to the disk"));
  }
  if (os::KindOf(backupPath) == os::Kind::kFolder) {
    os::SetLastError(os::kErrorCodes.isFolder);
    return fail(Failure(backupPath, "the backup cannot be made"));
  }
  os::Close(copy);
  copy = os::kNoFile;
  if (os::MoveOver(temporary, backupPath, "") != os::Move::kDone) {
    return fail(Failure(backupPath, "the backup cannot be made"));
  }
  if (!os::SyncFolder(FolderOf(backupPath))) {
    *error = Failure(backupPath, "the backup is made, but its folder cannot be put on the disk");
    return false;
  }
  return true;
}

// ---- records and fields ----------------------------------------------------

std::int64_t RecordCount(const RosterFile& file) {
  const std::int64_t length = file.Length();
  return length > 0 ? length / roster::kRecordSize : 0;
}

std::int64_t RecordOffset(int player) {
  assert(player >= 1);
  return static_cast<std::int64_t>(player - 1) * roster::kRecordSize;
}

roster::PlayerRecord LoadPlayerRecord(const RosterFile& file, int player) {
  unsigned char bytes[roster::kRecordSize];
  const int count = file.ReadAt(RecordOffset(player), bytes, roster::kRecordSize);
  return roster::DecodePlayerRecord(bytes, count);
}

int ReadByteField(const RosterFile& file, int player, int offset) {
  unsigned char byte = 0;
  return roster::RecordByte(&byte, file.ReadAt(RecordOffset(player) + offset, &byte, 1), 0);
}

int ReadWordField(const RosterFile& file, int player, int offset) {
  unsigned char bytes[2];
  return roster::RecordWord(bytes, file.ReadAt(RecordOffset(player) + offset, bytes, 2), 0);
}

std::string ReadTextField(const RosterFile& file, int player, int offset, int readWidth) {
  assert(readWidth > 0 && readWidth <= roster::kRecordSize);
  unsigned char bytes[roster::kRecordSize];
  const int count = file.ReadAt(RecordOffset(player) + offset, bytes, readWidth);
  return roster::ShownText(bytes, count);
}

bool WriteFieldBytes(RosterFile& file, int player, const roster::FieldWrite& write) {
  return file.WriteWithin(RecordOffset(player) + write.offset, write.bytes);
}

int ReadField(const RosterFile& file, int player, roster::Field field) {
  assert(field.width == 1 || field.width == 2);
  return field.width == 1 ? ReadByteField(file, player, field.offset)
                          : ReadWordField(file, player, field.offset);
}

std::string NewestBackupPath(const std::string& path) {
  const std::string name = NameOf(path);
  long long highest = 0;
  for (const std::string& candidate : os::NamesIn(FolderOf(path))) {
    highest = std::max(highest, BackupNumber(candidate, name));
  }
  const std::string simple = path + ".bak";
  const bool hasSimple = os::KindOf(simple) != os::Kind::kMissing;
  if (highest == 0) {
    return hasSimple ? simple : "";
  }
  const std::string numbered = path + ".~" + std::to_string(highest) + "~";
  return hasSimple && ChangedBefore(numbered, simple) ? simple : numbered;
}

}  // namespace store
