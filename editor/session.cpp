#include "editor/session.h"

#include <cstdint>

namespace editor {

void FollowTheFile(Session& session) {
  if (session.file.TakeTheNamedFile()) {
    session.record = store::LoadPlayerRecord(session.file, session.player);
    session.stats = sheet::ComputeDerivedStats(session.record);
  }
}

void WriteEntry(Session& session, const roster::FieldWrite& write) {
  if (store::WriteFieldBytes(session.file, session.player, write)) {
    return;
  }
  // A field past the end of a short file is never written, so that the file
  // keeps its length: that is no failure.
  const std::int64_t end = store::RecordOffset(session.player) + write.offset +
                           static_cast<std::int64_t>(write.bytes.size());
  if (session.file.Length() >= end) {
    session.writeFailed = true;
  }
}

bool WroteNumberEntry(Session& session, const roster::Item& item, std::int32_t value) {
  FollowTheFile(session);
  const auto write = roster::NumberEntryWrite(item, session.record, value);
  if (write) {
    WriteEntry(session, *write);
  }
  return write.has_value();
}

}  // namespace editor
