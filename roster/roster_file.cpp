#include "roster/roster_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cstring>

namespace roster {

RosterFile& RosterFile::operator=(RosterFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int RosterFile::ReadAt(std::int64_t offset, unsigned char* buffer, int count) const {
  int total = 0;
  while (total < count) {
    const ssize_t got = pread(fd_, buffer + total, static_cast<std::size_t>(count - total),
                              static_cast<off_t>(offset + total));
    if (got > 0) {
      total += static_cast<int>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // the end of the file, or a file that cannot be read: the rest reads as -1
    }
  }
  return total;
}

void RosterFile::WriteWithin(std::int64_t offset, std::string_view bytes) {
  struct stat status {};
  if (fstat(fd_, &status) != 0 || static_cast<std::int64_t>(status.st_size) <
                                      offset + static_cast<std::int64_t>(bytes.size())) {
    return;  // a short file from elsewhere must not grow bytes the game would read as records
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(fd_, bytes.data() + done, bytes.size() - done,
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

void RosterFile::Close() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

std::optional<RosterFile> OpenRosterFile(const std::string& path, std::string* error) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error != nullptr) {
      *error = path + " cannot be opened for reading and writing: " + std::strerror(errno) + ".";
    }
    return std::nullopt;
  }
  return RosterFile(fd);
}

std::int64_t RecordOffset(int player) {
  assert(player >= 1 && player <= kListedPlayers);
  return static_cast<std::int64_t>(player - 1) * kRecordSize;
}

PlayerRecord LoadPlayerRecord(const RosterFile& file, int player) {
  unsigned char bytes[kRecordSize];
  const int count = file.ReadAt(RecordOffset(player), bytes, kRecordSize);
  return DecodePlayerRecord(bytes, count);
}

int ReadByteField(const RosterFile& file, int player, int offset) {
  unsigned char byte = 0;
  return file.ReadAt(RecordOffset(player) + offset, &byte, 1) == 1 ? byte : -1;
}

int ReadWordField(const RosterFile& file, int player, int offset) {
  unsigned char bytes[2];
  const int count = file.ReadAt(RecordOffset(player) + offset, bytes, 2);
  // Decoded as the record loader decodes a word: a missing byte is -1.
  const int low = count >= 1 ? bytes[0] : -1;
  const int high = count >= 2 ? bytes[1] : -1;
  const int value = (high * 256) | (low & 0xFF);
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

std::string ReadTextField(const RosterFile& file, int player, int offset, int readWidth) {
  assert(readWidth > 0 && readWidth <= kRecordSize);
  unsigned char bytes[kRecordSize];
  const int count = file.ReadAt(RecordOffset(player) + offset, bytes, readWidth);
  return ShownText(bytes, count);
}

void WriteByteField(RosterFile& file, int player, int offset, int value) {
  const char byte = static_cast<char>(value & 0xFF);
  file.WriteWithin(RecordOffset(player) + offset, std::string_view(&byte, 1));
}

void WriteWordField(RosterFile& file, int player, int offset, int value) {
  const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)};
  file.WriteWithin(RecordOffset(player) + offset, std::string_view(bytes, 2));
}

void WritePaddedText(RosterFile& file, int player, int offset, int capacity,
                     std::string_view text) {
  assert(text.size() < static_cast<std::size_t>(capacity));
  std::string bytes(text.substr(0, static_cast<std::size_t>(capacity)));
  bytes.resize(static_cast<std::size_t>(capacity), '\0');
  file.WriteWithin(RecordOffset(player) + offset, bytes);
}

void WriteTerminatedText(RosterFile& file, int player, int offset, std::string_view text) {
  std::string bytes(text);
  bytes.push_back('\0');
  file.WriteWithin(RecordOffset(player) + offset, bytes);
}

int ReadField(const RosterFile& file, int player, Field field) {
  assert(field.width == 1 || field.width == 2);
  return field.width == 1 ? ReadByteField(file, player, field.offset)
                          : ReadWordField(file, player, field.offset);
}

void WriteField(RosterFile& file, int player, Field field, int value) {
  assert(field.width == 1 || field.width == 2);
  if (field.width == 1) {
    WriteByteField(file, player, field.offset, value);
  } else {
    WriteWordField(file, player, field.offset, value);
  }
}

}  // namespace roster
