#include "batch/roster_input.h"

#include <algorithm>

namespace batch {

constexpr int kRecordSize = roster::kRecordSize;

std::optional<RosterInput> MeasureRoster(const std::string& name, const store::RosterFile& file,
                                         std::string* error) {
  const std::int64_t length = file.Length();
  if (length < 0) {
    *error = name + ": its length cannot be read";
    return std::nullopt;
  }
  return RosterInput{name, file, length};
}

std::string ReadFailure(const RosterInput& input, const std::string& reason) {
  return reason.empty() ? std::string() : input.name + ": cannot be read: " + reason;
}

std::string ShortRead(const RosterInput& input, const unsigned char* record, int held) {
  if (record != nullptr && held == kRecordSize) {
    return "";
  }
  return input.name + ": became shorter while it was read";
}

std::string PartialRecordBytes(const RosterInput& input) {
  const int size = static_cast<int>(input.length % kRecordSize);
  std::string tail(static_cast<std::size_t>(size), '\0');
  const int held =
      input.file.ReadAt(input.length - size, reinterpret_cast<unsigned char*>(tail.data()), size);
  tail.resize(static_cast<std::size_t>(std::max(held, 0)));
  return tail;
}

}  // namespace batch
