#include "serve/compare.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

#include "formats/item_values.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "store/record_blocks.h"

namespace serve {
namespace {

using json = nlohmann::ordered_json;
constexpr int kRecordSize = roster::kRecordSize;
constexpr std::int64_t kDefaultLimit = 2000;
constexpr std::int64_t kMostLimit = 100000;

// A value as the page shows it: a number, a code's word, a text.
json Shown(const roster::Item& item, const unsigned char* record) {
  if (roster::IsText(item)) {
    return formats::ItemText(item, record);
  }
  const int value = roster::ItemValue(item, record, kRecordSize);
  if (item.kind == roster::ItemKind::kCode && value >= 0 &&
      static_cast<std::size_t>(value) < item.words.size()) {
    return item.words[static_cast<std::size_t>(value)];
  }
  return value;
}

std::string PlayerName(const unsigned char* record) {
  const std::string first = formats::ItemText(*roster::FindItem("firstName"), record);
  const std::string last = formats::ItemText(*roster::FindItem("lastName"), record);
  return first.empty() || last.empty() ? first + last : first + " " + last;
}

// The records of the roster compared with: a file read a block at a time,
// or the bytes held when serve started.
class Records {
 public:
  explicit Records(const store::RosterFile& file)
      : blocks_(std::in_place, file), count_(store::RecordCount(file)) {}
  explicit Records(std::span<const unsigned char> held)
      : held_(held), count_(static_cast<std::int64_t>(held.size() / kRecordSize)) {}

  std::int64_t count() const { return count_; }
  // Record number, whole, or nullptr after error() when it cannot be read.
  const unsigned char* Record(std::int64_t number) {
    if (!blocks_) {
      return held_.data() + (number - 1) * kRecordSize;
    }
    return blocks_->Record(number);
  }
  std::string error() const { return blocks_ ? blocks_->error() : std::string(); }

 private:
  std::optional<store::RecordBlocks> blocks_;
  std::span<const unsigned char> held_;
  std::int64_t count_;
};

ServeAnswer CompareRecords(Records& before, Records& now, const std::string& name,
                           const std::string& path, std::int64_t limit) {
  json changes = json::array();
  std::int64_t total = 0;
  const std::int64_t common = std::min(before.count(), now.count());
  for (std::int64_t number = 1; number <= common; ++number) {
    const unsigned char* was = before.Record(number);
    const unsigned char* is = now.Record(number);
    if (was == nullptr || is == nullptr) {
      return ErrorAnswer(500, (was == nullptr ? name : path) + ": cannot be read: " +
                                  (was == nullptr ? before.error() : now.error()));
    }
    if (std::equal(was, was + kRecordSize, is)) {
      continue;
    }
    for (const roster::Item& item : roster::Items()) {
      json wasShown = Shown(item, was);
      json isShown = Shown(item, is);
      if (wasShown == isShown) {
        continue;
      }
      if (++total <= limit) {
        changes.push_back({{"record", number},
                           {"item", item.name},
                           {"player", PlayerName(is)},
                           {"before", std::move(wasShown)},
                           {"now", std::move(isShown)}});
      }
    }
  }
  return {200, json{{"name", std::filesystem::path(name).filename().string()},
                    {"total", total},
                    {"records", {{"before", before.count()}, {"now", now.count()}}},
                    {"changes", std::move(changes)}}
                   .dump()};
}

}  // namespace

ServeAnswer Compare(ServedRoster& roster, std::string_view body) {
  const json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object()) {
    return ErrorAnswer(400, "the body is not a JSON object");
  }
  const std::string with = !parsed.contains("with")     ? "backup"
                           : parsed["with"].is_string() ? parsed["with"].get<std::string>()
                                                        : "";
  if (with != "backup" && with != "file") {
    return ErrorAnswer(400, "with is not backup or file");
  }
  std::int64_t limit = kDefaultLimit;
  if (parsed.contains("limit")) {
    if (!parsed["limit"].is_number_unsigned() ||
        parsed["limit"].get<std::uint64_t>() > static_cast<std::uint64_t>(kMostLimit)) {
      return ErrorAnswer(400,
                         "limit is not a number of changes up to " + std::to_string(kMostLimit));
    }
    limit = parsed["limit"].get<std::int64_t>();
  }
  const std::string& path = roster.options().path;
  std::string other;
  if (with == "file") {
    other = roster.options().compareWith;
    if (other.empty()) {
      return ErrorAnswer(404, "no roster to compare with; start serve with --compare FILE");
    }
  } else {
    other = !roster.backupMade().empty() ? roster.backupMade() : store::NewestBackupPath(path);
  }
  Records now(roster.file());
  if (other.empty()) {
    Records start(roster.start());
    return CompareRecords(start, now, path + " when serve started", path, limit);
  }
  std::string error;
  const std::optional<store::RosterFile> file = store::OpenRosterFileForReading(other, &error);
  if (!file) {
    return ErrorAnswer(500, error);
  }
  Records before(*file);
  return CompareRecords(before, now, other, path, limit);
}

}  // namespace serve
