#include "serve/served_roster.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <system_error>
#include <utility>

#include "batch/batch.h"
#include "batch/diff.h"
#include "batch/plan.h"
#include "batch/records.h"
#include "formats/csv.h"
#include "formats/export.h"
#include "formats/item_values.h"
#include "formats/output.h"
#include "formats/record_numbers.h"
#include "formats/text_form.h"
#include "roster/batch_rule.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "roster/player_record.h"
#include "serve/view.h"
#include "sheet/derived_stats.h"
#include "store/record_blocks.h"

namespace serve {
namespace {

using json = nlohmann::ordered_json;
constexpr int kRecordSize = roster::kRecordSize;

// The sheet's groups of items, each named by its first item: the names, the
// season's statistics, the physical items and the ratings (from "RATINGS").
struct ItemGroup {
  int firstItem;
  const char* name;
};
constexpr ItemGroup kItemGroups[] = {
    {1, "names"}, {6, "statistics"}, {23, "physical"}, {31, "ratings"}};

const char* GroupOf(const roster::Item& item) {
  const char* group = kItemGroups[0].name;
  for (const ItemGroup& candidate : kItemGroups) {
    if (item.number >= candidate.firstItem) {
      group = candidate.name;
    }
  }
  return group;
}

constexpr unsigned char kBlankRecord[kRecordSize] = {};

// The whole file, read a block at a time; a read that fails sets *error.
std::vector<unsigned char> ReadWholeFile(const store::RosterFile& file, std::string* error) {
  std::vector<unsigned char> bytes;
  // Room for what the file holds now, so that the bytes are never copied.
  bytes.reserve(static_cast<std::size_t>(std::max<std::int64_t>(file.Length(), 0)));
  store::RecordBlocks blocks(file);
  for (std::span<unsigned char> block = blocks.NextBlock(); !block.empty();
       block = blocks.NextBlock()) {
    bytes.insert(bytes.end(), block.begin(), block.end());
  }
  *error = blocks.error();
  return bytes;
}

// The value a change expects against what the record shows: the page sends
// numbers as numbers, but a number in a string means the same.
bool ShowsExpected(const roster::Item& item, const unsigned char* record, const json& expected) {
  if (roster::IsText(item)) {
    return expected.is_string() && expected.get<std::string>() == formats::ItemText(item, record);
  }
  const long long shown = roster::ItemValue(item, record, kRecordSize);
  if (expected.is_number_integer()) {
    return expected.get<long long>() == shown;
  }
  // A code may be expected by its word, as the comparison shows it.
  std::string ignored;
  return expected.is_string() &&
         formats::ReadItemNumber(item, expected.get<std::string>(), &ignored) == shown;
}

std::string ShownForMessage(const roster::Item& item, const unsigned char* record) {
  std::string shown;
  if (roster::IsText(item)) {
    formats::AppendJsonString(shown, formats::ItemText(item, record));
  } else {
    formats::AppendNumber(shown, roster::ItemValue(item, record, kRecordSize));
  }
  return shown;
}

}  // namespace

// One change of an edit's body, small, as an edit may hold a million: its
// value is in the edit's values.
struct RequestedChange {
  std::int64_t record;
  const roster::Item* item;
  std::uint32_t valueAt;
  std::uint32_t valueSize;
  json expected;
};

// The changes of an edit's body, their values one after the other.
struct EditChanges {
  std::vector<RequestedChange> changes;
  std::string values;

  std::string_view ValueOf(const RequestedChange& change) const {
    return std::string_view(values).substr(change.valueAt, change.valueSize);
  }
};

namespace {

// What an edit's body may be: values only numbers and strings, nested no
// deeper than {"changes":[{...}]}.
constexpr BodyShape kEditBody = {3, "the body is nested deeper than {\"changes\":[{...}]}", true};

// The changes of a body of kEditBody's shape, read as the body is and built
// as they come, without the whole body as a tree first: a paste into a
// million records is a body of 60 MB.
class ChangesReader final : public nlohmann::json_sax<json> {
 public:
  explicit ChangesReader(std::int64_t records) : records_(records) {}

  const std::string& error() const { return error_; }
  bool sawChanges() const { return sawChanges_; }
  EditChanges& edit() { return edit_; }

  // The shape holds neither, nor anything nested deeper than a change.
  bool null() override { return false; }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t value) override { return Take(json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Take(json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Take(json(value)); }
  bool string(string_t& value) override { return Take(json(std::move(value))); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    ++depth_;
    bodyIsObject_ = bodyIsObject_ || depth_ == 1;
    if (inChanges_) {
      change_ = Fields{};
    }
    return true;
  }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return (!inChanges_ || depth_ != 3 || Finish()) && Leave(); }
  bool start_array(std::size_t) override {
    ++depth_;
    if (inChanges_) {
      return NotAChange();
    }
    if (depth_ == 2 && bodyIsObject_ && key_ == "changes") {
      inChanges_ = sawChanges_ = true;
    }
    return true;
  }
  bool end_array() override {
    inChanges_ = inChanges_ && depth_ != 2;
    return Leave();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return Refuse("the body is not JSON");
  }

 private:
  // What a change's object gave, each the last of its name.
  struct Fields {
    std::optional<json> record;
    std::optional<json> item;
    std::optional<json> value;
    std::optional<json> expected;
  };

  bool Leave() {
    --depth_;
    return true;
  }
  bool Refuse(const std::string& line) {
    if (error_.empty()) {
      error_ = line;
    }
    return false;
  }
  std::string Where() const { return "change " + std::to_string(edit_.changes.size() + 1) + ": "; }
  bool NotAChange() { return Refuse(Where() + "not an object"); }

  bool Take(json value) {
    if (inChanges_ && depth_ == 3) {
      if (key_ == "record") {
        change_.record = std::move(value);
      } else if (key_ == "item") {
        change_.item = std::move(value);
      } else if (key_ == "value") {
        change_.value = std::move(value);
      } else if (key_ == "expected") {
        change_.expected = std::move(value);
      }
      return true;
    }
    // A number or string in the list of changes is no change; beside it, no matter.
    return !inChanges_ || NotAChange();
  }

  // The change whose object ends, checked as a whole.
  bool Finish() {
    const Fields& c = change_;
    if (!c.record || !c.record->is_number_integer()) {
      return Refuse(Where() + "record is not a record number");
    }
    if (!c.item || !c.item->is_string()) {
      return Refuse(Where() + "item is not an item's name");
    }
    if (!c.value) {
      return Refuse(Where() + "value is not a string");
    }
    if (!c.expected) {
      return Refuse(Where() + "no expected value");
    }
    const roster::Item* found = roster::FindItem(c.item->get<std::string>());
    if (found == nullptr) {
      return Refuse("unknown item " + formats::Quoted(c.item->get<std::string>()));
    }
    const std::int64_t number =
        c.record->is_number_unsigned() && c.record->get<std::uint64_t>() > INT64_MAX
            ? INT64_MAX
            : c.record->get<std::int64_t>();
    if (number < 1 || number > records_) {
      return Refuse(formats::NoRecordMessage(number, records_));
    }
    const std::string value = c.value->is_string() ? c.value->get<std::string>() : c.value->dump();
    edit_.changes.push_back({number, found, static_cast<std::uint32_t>(edit_.values.size()),
                             static_cast<std::uint32_t>(value.size()),
                             std::move(*change_.expected)});
    edit_.values += value;
    return true;
  }

  std::int64_t records_;
  int depth_ = 0;
  std::string key_;
  bool bodyIsObject_ = false;
  bool inChanges_ = false;  // within the list of changes
  bool sawChanges_ = false;
  Fields change_;
  EditChanges edit_;
  std::string error_;
};

// The changes of an edit's body, or an error line.
std::optional<EditChanges> ReadChanges(std::string_view body, std::int64_t records,
                                       std::string* error) {
  if (!HasShape(body, kEditBody, error)) {
    return std::nullopt;
  }
  ChangesReader reader(records);
  // Room for every change at once, not grown by doubling, which would hold
  // the list twice for a moment: at most one for each "{", and a change
  // takes more than 40 bytes ({"record":1,"item":"x","value":1,"expected":1}).
  reader.edit().changes.reserve(std::min<std::size_t>(
      static_cast<std::size_t>(std::count(body.begin(), body.end(), '{')), body.size() / 40));
  if (!json::sax_parse(body, &reader) || !reader.error().empty()) {
    *error = reader.error().empty() ? "the body is not JSON" : reader.error();
    return std::nullopt;
  }
  if (!reader.sawChanges()) {
    *error = "the body is not {\"changes\":[...]}";
    return std::nullopt;
  }
  // A body of 4 GiB is not taken, so the values' offsets fit.
  return std::move(reader.edit());
}

std::string ErrorBody(const std::string& line, const std::vector<std::string>& all) {
  return json{{"error", line}, {"errors", all}}.dump();
}

// The changes of each record together, records in the order the body
// first names them; false with *error when one names an item twice.
bool GroupByRecord(const std::vector<RequestedChange>& changes, std::vector<std::int64_t>* records,
                   std::map<std::int64_t, std::vector<const RequestedChange*>>* byRecord,
                   std::string* error) {
  for (const RequestedChange& change : changes) {
    std::vector<const RequestedChange*>& same = (*byRecord)[change.record];
    if (same.empty()) {
      records->push_back(change.record);
    }
    for (const RequestedChange* earlier : same) {
      if (earlier->item == change.item) {
        *error =
            "record " + std::to_string(change.record) + ", " + change.item->name + ": given twice";
        return false;
      }
    }
    same.push_back(&change);
  }
  return true;
}

}  // namespace

ServeAnswer ErrorAnswer(int status, const std::string& line) {
  return {status, json{{"error", line}}.dump()};
}

namespace {

// A hash of a record's bytes, to tell whether it changed since it was seen
// last: any change of a single word of it changes the hash.
std::uint64_t RecordHash(const unsigned char* record) {
  std::uint64_t hash = 0x9e3779b97f4a7c15u;
  for (int at = 0; at < kRecordSize; at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, record + at, static_cast<std::size_t>(std::min(8, kRecordSize - at)));
    hash = (hash ^ word) * 0xff51afd7ed558ccdu;
    hash ^= hash >> 32;
  }
  return hash;
}

// A write within a tick of the file system's clock after the one that
// moved the file's time last leaves the time as it was: for this long
// after a new stamp, the file is read at every look all the same.
constexpr std::chrono::seconds kStampSettles{2};

// The most rows a poll sends; past them the page loads its rows again.
constexpr std::size_t kMostPolledRows = 1000;
// The most rows a request for rows may ask for.
constexpr std::int64_t kMostRows = 1000;

}  // namespace

std::optional<ServedRoster> ServedRoster::Open(const Options& options, std::string* error) {
  // In place: the editor's shared lock, for the whole run, so that the
  // editor may run beside serve while import and set refuse until it ends.
  // Read-only: no lock at all, and the file that the path names is followed.
  std::optional<store::RosterFile> file;
  if (options.readOnly) {
    file = store::OpenRosterFileForReading(options.path, error);
  } else {
    file = store::OpenRosterFileInPlace(options.path, error);
    // Started while another program replaces the file: it waits until that
    // is done and serves the new file, which it then holds the lock of.
    if (file) {
      file->TakeTheNamedFile();
    }
  }
  if (!file) {
    return std::nullopt;
  }
  std::string reason;
  const std::optional<store::FileStamp> stamp =
      file->Stamp();  // before: a write meanwhile moves it
  std::vector<unsigned char> start = ReadWholeFile(*file, &reason);
  if (!reason.empty()) {
    *error = options.path + ": cannot be read: " + reason;
    return std::nullopt;
  }
  ServedRoster served(std::move(*file), options, std::move(start));
  served.stamp_ = stamp;
  return served;
}

ServedRoster::ServedRoster(store::RosterFile file, const Options& options,
                           std::vector<unsigned char> start)
    : file_(std::move(file)), options_(options), start_(std::move(start)) {
  const std::size_t records = start_.size() / kRecordSize;
  start_.resize(records * kRecordSize);  // a partial record is none
  seen_.reserve(records);
  for (std::size_t at = 0; at < start_.size(); at += kRecordSize) {
    seen_.push_back(RecordHash(start_.data() + at));
  }
  changedAt_.assign(records, 0);
  stampSince_ = std::chrono::steady_clock::now();
}

ServeAnswer ServedRoster::ReadFailure(const std::string& reason) const {
  return ErrorAnswer(500, options_.path + ": cannot be read: " + reason);
}

std::int64_t ServedRoster::RecordsSeen() const {
  return static_cast<std::int64_t>(seen_.size());
}

bool ServedRoster::Refresh(std::string* error, bool replaced) {
  // Taken before the read: a write meanwhile moves the file past it.
  stamp_ = file_.Stamp();
  std::vector<std::uint64_t> now;
  now.reserve(seen_.size());
  store::RecordBlocks blocks(file_);
  for (std::span<unsigned char> block = blocks.NextBlock(); !block.empty();
       block = blocks.NextBlock()) {
    for (std::size_t at = 0; at + kRecordSize <= block.size(); at += kRecordSize) {
      now.push_back(RecordHash(block.data() + at));
    }
  }
  if (!blocks.error().empty()) {
    *error = blocks.error();
    stamp_.reset();
    return false;
  }
  if (replaced || now.size() != seen_.size()) {
    ++version_;
    reloadedAt_ = version_;
    changedAt_.assign(now.size(), version_);
    seen_ = std::move(now);
    return true;
  }
  bool changed = false;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != seen_[i]) {
      if (!changed) {
        ++version_;
        changed = true;
      }
      seen_[i] = now[i];
      changedAt_[i] = version_;
    }
  }
  return true;
}

bool ServedRoster::Follow(std::string* error, bool untilSettled) {
  bool replaced = false;
  if (options_.readOnly) {
    // Another program's new version is a new file at the path; while it
    // is put in place the path may name none for a moment.
    const std::optional<store::FileStamp> named = store::StampOfPath(options_.path);
    const std::optional<store::FileStamp> held = file_.Stamp();
    if (named && (!held || !named->SameFile(*held))) {
      std::string openError;
      std::optional<store::RosterFile> next =
          store::OpenRosterFileForReading(options_.path, &openError);
      if (next) {
        file_ = std::move(*next);
        replaced = true;
      }
    }
  }
  const std::optional<store::FileStamp> stamp = file_.Stamp();
  const auto now = std::chrono::steady_clock::now();
  const bool same = stamp && stamp_ && *stamp == *stamp_;
  if (!same) {
    stampSince_ = now;
  } else if (!replaced && (!untilSettled || now - stampSince_ >= kStampSettles)) {
    return true;
  }
  return Refresh(error, replaced);
}

void ServedRoster::NoteRecords(std::span<const std::int64_t> numbers,
                               std::span<const unsigned char> bytes) {
  bool changed = false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(numbers[i] - 1);
    const std::uint64_t hash = RecordHash(bytes.data() + i * kRecordSize);
    if (at < seen_.size() && hash != seen_[at]) {
      if (!changed) {
        ++version_;
        changed = true;
      }
      seen_[at] = hash;
      changedAt_[at] = version_;
    }
  }
}

ServedRoster::RecordAt ServedRoster::HeldRecords::At() const {
  return [this](std::int64_t number) {
    const auto at = std::lower_bound(numbers.begin(), numbers.end(), number) - numbers.begin();
    return bytes.data() + at * kRecordSize;
  };
}

bool ServedRoster::ReadAgain(HeldRecords& held, std::string* error) {
  std::sort(held.numbers.begin(), held.numbers.end());
  held.numbers.erase(std::unique(held.numbers.begin(), held.numbers.end()), held.numbers.end());
  if (!ReadScattered(file_, held.numbers, &held.bytes, error)) {
    return false;
  }
  NoteRecords(held.numbers, held.bytes);
  return true;
}

bool ServedRoster::AppendRows(std::string& out, std::span<const std::int64_t> numbers,
                              std::string* error) {
  std::vector<unsigned char> bytes;
  if (!ReadScattered(file_, numbers, &bytes, error)) {
    return false;
  }
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      out += ',';
    }
    AppendRow(out, numbers[i], bytes.data() + i * kRecordSize);
  }
  return true;
}

const std::vector<std::int64_t>* ServedRoster::RecordsOf(const View& view, ServeAnswer* failure) {
  std::string error;
  const std::vector<std::int64_t>* records = views_.Records(file_, view, version_, &error);
  if (records == nullptr) {
    *failure = ReadFailure(error);
  }
  return records;
}

namespace {

// The editor lists fourteen players; the page removes none below them.
constexpr std::int64_t kListedPlayers = 14;

// A record change of the page: what to do, the record, and where to.
struct RecordsRequest {
  std::string op;
  std::int64_t record = 0;
  std::int64_t to = 0;
};

std::optional<RecordsRequest> ReadRecordsRequest(std::string_view body, std::string* error) {
  const json parsed = json::parse(body, nullptr, false);
  RecordsRequest request;
  if (!parsed.is_object() || !parsed.contains("op") || !parsed["op"].is_string() ||
      !parsed.contains("record") || !parsed["record"].is_number_unsigned()) {
    *error = "the body is not {\"op\":\"copy\"|\"remove\"|\"move\",\"record\":N}";
    return std::nullopt;
  }
  request.op = parsed["op"].get<std::string>();
  request.record = static_cast<std::int64_t>(
      std::min<std::uint64_t>(parsed["record"].get<std::uint64_t>(), INT64_MAX));
  if (request.op == "move") {
    if (!parsed.contains("to") || !parsed["to"].is_number_unsigned()) {
      *error = "a move needs \"to\", a record number";
      return std::nullopt;
    }
    request.to = static_cast<std::int64_t>(
        std::min<std::uint64_t>(parsed["to"].get<std::uint64_t>(), INT64_MAX));
  } else if (request.op != "copy" && request.op != "remove") {
    *error = "op is not copy, remove or move";
    return std::nullopt;
  }
  return request;
}

// The plan of a request for file, which holds count records.
std::optional<batch::RecordsChange> PlanRequest(const RecordsRequest& request,
                                                const store::RosterFile& file, std::int64_t count,
                                                std::string* error) {
  const formats::RecordRange one{request.record, request.record};
  if (request.op == "copy") {
    return batch::PlanAppend(file, count, file, count, one, error);
  }
  if (request.op == "remove") {
    return batch::PlanRemove(file, count, one, kListedPlayers, error);
  }
  return batch::PlanMove(file, count, one, request.to, error);
}

// The bytes of hexadecimal text, two digits a byte; nothing for other text.
std::optional<std::vector<unsigned char>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) {
    return std::nullopt;
  }
  std::vector<unsigned char> bytes(text.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto [end, failure] =
        std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
    if (failure != std::errc() || end != text.data() + 2 * i + 2) {
      return std::nullopt;
    }
  }
  return bytes;
}

// The reader of CSV or JSON text (as its first character shows) that hands
// every row to players.
formats::ImportReader RowsOfText(const std::string& text, const std::string& name,
                                 batch::NewPlayers& players) {
  formats::ImportReader reader;
  reader.read = [&text, at = std::size_t{0}](char* buffer, std::size_t size) mutable {
    const std::size_t taken = std::min(size, text.size() - at);
    std::memcpy(buffer, text.data() + at, taken);
    at += taken;
    return taken;
  };
  reader.recordOptional = true;
  reader.onRow = [&players, name](const formats::ImportRow& row) { players.AddRow(row, name); };
  return reader;
}

}  // namespace

std::optional<ServeAnswer> ServedRoster::OpenAgain() {
  std::string error;
  std::optional<store::RosterFile> again = store::OpenRosterFileInPlace(options_.path, &error);
  if (!again) {
    return ErrorAnswer(500, error);
  }
  file_ = std::move(*again);
  if (!Refresh(&error)) {
    return ReadFailure(error);
  }
  return std::nullopt;
}

std::optional<ServeAnswer> ServedRoster::Exclusively(
    const std::function<std::optional<ServeAnswer>(const store::RosterFile& file)>& work) {
  // A new version needs the exclusive lock, which serve's own shared one
  // refuses: that is given up meanwhile, and the editor's still refuses it.
  file_.Close();
  std::string error;
  std::optional<store::RosterFile> exclusive = store::OpenRosterFile(options_.path, &error);
  if (!exclusive || !exclusive->TryLock(store::LockKind::kExclusive)) {
    exclusive.reset();
    if (std::optional<ServeAnswer> failure = OpenAgain()) {
      return failure;
    }
    return ErrorAnswer(409, options_.path +
                                ": another program (the editor?) has it open; close it, then "
                                "try again");
  }
  std::optional<ServeAnswer> answer = work(*exclusive);
  exclusive.reset();
  if (std::optional<ServeAnswer> failure = OpenAgain()) {
    return failure;
  }
  return answer;
}

ServeAnswer ServedRoster::WriteNewVersion(const RecordsPlan& plan) {
  if (options_.readOnly) {
    return ErrorAnswer(403, "the roster is served read-only");
  }
  std::vector<std::string> errors;
  std::optional<batch::RecordsChange> change;
  batch::Written written;
  if (std::optional<ServeAnswer> failure =
          Exclusively([&](const store::RosterFile& file) -> std::optional<ServeAnswer> {
            change = plan(file, store::RecordCount(file), &errors);
            if (change) {
              written = batch::WriteRecordsChange(*change, options_.path, options_.backup);
            }
            return std::nullopt;
          })) {
    return std::move(*failure);
  }
  if (!change) {
    return {400, ErrorBody(errors.empty() ? "refused" : errors.front(), errors)};
  }
  if (!written.error.empty()) {
    return ErrorAnswer(500, written.error);
  }
  NoteBackup(written.backupPath);
  // The steps to undo name records by their numbers, which this changes.
  history_.Clear();
  json moved = json::array();
  for (const batch::Renumbered& run : change->moved) {
    moved.push_back({{"records", {run.first, run.last}},
                     {"movedTo", {run.newFirst, run.newFirst + run.last - run.first}}});
  }
  json added = nullptr;
  if (change->added.last > 0) {
    added = {change->added.first, change->added.last};
  }
  return {
      200,
      json{
          {"version", version_}, {"moved", moved}, {"added", added}, {"backup", written.backupPath}}
          .dump()};
}

void ServedRoster::NoteBackup(const std::string& path) {
  if (!path.empty()) {
    backedUp_ = true;
    backupPath_ = path;
  }
}

namespace {

// The refusals of a batch, the first of them kept in words.
ServeAnswer RefusedBatch(const batch::Batch& batch) {
  const std::vector<std::string>& kept = batch.refusals().kept();
  return {400, json{{"error", kept.empty() ? "refused" : kept.front()},
                    {"errors", kept},
                    {"refused", batch.refusals().count()}}
                   .dump()};
}

constexpr std::size_t kToldRefusals = 100;

}  // namespace

std::optional<ServeAnswer> ServedRoster::WritePlanned(std::int64_t records, const BatchPlan& plan,
                                                      batch::Written* written) {
  if (options_.readOnly) {
    return ErrorAnswer(403, "the roster is served read-only");
  }
  std::string error;
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  if (records <= kInPlaceRecords) {
    batch::Batch batch(kToldRefusals);
    if (std::optional<ServeAnswer> answer = plan(batch, file_)) {
      return answer;
    }
    if (batch.refused()) {
      return RefusedBatch(batch);
    }
    // The writes go against the bytes of the records as the file holds
    // them, which the page may not have seen yet.
    HeldRecords held;
    for (const batch::RecordChange& change : batch.changes()) {
      held.numbers.push_back(change.number);
    }
    if (!ReadAgain(held, &error)) {
      return ReadFailure(error);
    }
    if (std::optional<ServeAnswer> failure = WriteBatch(batch, held.At())) {
      return failure;
    }
    written->items = batch.items();
    written->records = batch.records();
    return std::nullopt;
  }
  return Exclusively([&](const store::RosterFile& file) -> std::optional<ServeAnswer> {
    batch::Batch batch(kToldRefusals);
    batch.WriteAsPlanned(file, options_.path);
    if (std::optional<ServeAnswer> answer = plan(batch, file)) {
      return answer;
    }
    if (batch.refused()) {
      return RefusedBatch(batch);
    }
    *written = batch::WriteNewVersion(batch, file, options_.path, options_.backup);
    if (!written->error.empty()) {
      return ErrorAnswer(500, written->error);
    }
    NoteBackup(written->backupPath);
    return std::nullopt;
  });
}

ServeAnswer ServedRoster::ChangeRecords(std::string_view body) {
  std::string error;
  const std::optional<RecordsRequest> request = ReadRecordsRequest(body, &error);
  if (!request) {
    return ErrorAnswer(400, error);
  }
  return WriteNewVersion(
      [&](const store::RosterFile& file, std::int64_t count, std::vector<std::string>* errors) {
        std::string refusal;
        std::optional<batch::RecordsChange> change = PlanRequest(*request, file, count, &refusal);
        if (!change) {
          errors->push_back(refusal);
        }
        return change;
      });
}

ServeAnswer ServedRoster::AddPlayers(std::string_view body) {
  const json parsed = json::parse(body, nullptr, false);
  if (!parsed.is_object() || !parsed.contains("name") || !parsed["name"].is_string() ||
      !((parsed.contains("text") && parsed["text"].is_string()) ||
        (parsed.contains("hex") && parsed["hex"].is_string()))) {
    return ErrorAnswer(400, "the body is not {\"name\", \"text\"} or {\"name\", \"hex\"}");
  }
  const std::string name = parsed["name"].get<std::string>();
  std::vector<unsigned char> records;
  if (parsed.contains("hex")) {
    std::optional<std::vector<unsigned char>> bytes = FromHex(parsed["hex"].get<std::string>());
    if (!bytes || bytes->size() % kRecordSize != 0) {
      return ErrorAnswer(400, name + ": is not whole records of 191 bytes");
    }
    records = std::move(*bytes);
  }
  const std::string text = parsed.contains("text") ? parsed["text"].get<std::string>() : "";
  std::optional<batch::NewPlayers> players;
  return WriteNewVersion(
      [&](const store::RosterFile& file, std::int64_t count,
          std::vector<std::string>* errors) -> std::optional<batch::RecordsChange> {
        if (!parsed.contains("text")) {
          return batch::PlanAppendHeld(file, count, records);
        }
        players.emplace(count + 1, kBlankRecord);
        formats::InputErrors inputErrors;
        formats::ReadImportRows(RowsOfText(text, name, *players), &inputErrors);
        const std::span<const unsigned char> added = players->Finish();
        if (players->batch().refused() || !inputErrors.empty()) {
          *errors = players->batch().refusals().kept();
          for (const std::string& inputError : inputErrors.kept()) {
            errors->push_back(name + ":" + inputError.substr(inputError.find(' ') + 1));
          }
          return std::nullopt;
        }
        return batch::PlanAppendHeld(file, count, added);
      });
}

namespace {

// The items as the page needs to know them, and the derived statistics:
// ,"items":[...],"derived":[...]
std::string ColumnsText() {
  json items = json::array();
  for (const roster::Item& item : roster::Items()) {
    const bool text = roster::IsText(item);
    json entry = {{"number", item.number},
                  {"name", item.name},
                  {"label", item.label},
                  {"kind", text                                   ? "text"
                           : item.kind == roster::ItemKind::kCode ? "code"
                                                                  : "number"},
                  {"group", GroupOf(item)},
                  {"words", json::array()},
                  {"lowest", nullptr},
                  {"highest", nullptr}};
    for (const char* word : item.words) {
      entry["words"].push_back(word);
    }
    if (text) {
      entry["longest"] = item.longest;
    } else {
      // An end that another item sets has no fixed value.
      const roster::Item* const changed[] = {&item};
      const roster::BatchLimits limits = roster::BatchRule(item, kBlankRecord, changed);
      if (limits.lowBy == nullptr) {
        entry["lowest"] = limits.lowest;
      }
      if (limits.highBy == nullptr) {
        entry["highest"] = limits.highest;
      }
    }
    entry["rule"] = roster::BatchRuleText(item);
    items.push_back(std::move(entry));
  }
  json derived = json::array();
  for (const DerivedColumn& column : DerivedColumns()) {
    derived.push_back({{"name", column.name}, {"label", column.label}});
  }
  return ",\"items\":" + items.dump() + ",\"derived\":" + derived.dump();
}

std::string FileName(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// The start of an answer about the roster: {"file", "readOnly", "version".
std::string RosterHead(const std::string& path, bool readOnly, std::int64_t version) {
  std::string body = "{\"file\":";
  formats::AppendJsonString(body, FileName(path));
  body += ",\"readOnly\":";
  body += readOnly ? "true" : "false";
  body += ",\"version\":" + std::to_string(version);
  return body;
}

// Positions start to end of records, each within it.
std::span<const std::int64_t> Slice(const std::vector<std::int64_t>& records, std::int64_t start,
                                    std::int64_t end) {
  const auto size = static_cast<std::int64_t>(records.size());
  const std::int64_t first = std::min(start, size);
  return std::span<const std::int64_t>(records).subspan(
      static_cast<std::size_t>(first), static_cast<std::size_t>(std::min(end, size) - first));
}

}  // namespace

ServeAnswer ServedRoster::Meta() {
  std::string error;
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  // Compared with: the backup serve made, else the newest on disk, else
  // the file as serve found it, which it holds.
  std::string backup = backupPath_.empty() ? store::NewestBackupPath(options_.path) : backupPath_;
  std::string body = RosterHead(options_.path, options_.readOnly, version_);
  body += ",\"count\":" + std::to_string(RecordsSeen());
  body += ColumnsText();
  body += ",\"compare\":{\"name\":";
  formats::AppendJsonString(body, backup.empty() ? FileName(options_.path) : FileName(backup));
  body += ",\"available\":true";
  // The other roster of serve --compare, when there is one.
  if (!options_.compareWith.empty()) {
    body += ",\"file\":";
    formats::AppendJsonString(body, FileName(options_.compareWith));
  }
  body += "}}";
  return {200, std::move(body)};
}

ServeAnswer ServedRoster::Rows(std::string_view body) {
  std::string error;
  const std::optional<json> parsed = ReadBody(body, kViewBody, &error);
  if (!parsed) {
    return ErrorAnswer(400, error);
  }
  const std::optional<View> view = ReadView(parsed->value("view", json()), &error);
  if (!view) {
    return ErrorAnswer(400, error);
  }
  const json start = parsed->value("start", json());
  const json end = parsed->value("end", json());
  if (!start.is_number_unsigned() || !end.is_number_unsigned() ||
      end.get<std::uint64_t>() < start.get<std::uint64_t>()) {
    return ErrorAnswer(400, "start and end are not the positions of a run of rows");
  }
  if (end.get<std::uint64_t>() - start.get<std::uint64_t>() > kMostRows) {
    return ErrorAnswer(413, "at most " + std::to_string(kMostRows) + " rows at once");
  }
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  ServeAnswer failure;
  const std::vector<std::int64_t>* records = RecordsOf(*view, &failure);
  if (records == nullptr) {
    return failure;
  }
  const std::uint64_t largest = static_cast<std::uint64_t>(INT64_MAX);
  const std::span<const std::int64_t> rows =
      Slice(*records, static_cast<std::int64_t>(std::min(start.get<std::uint64_t>(), largest)),
            static_cast<std::int64_t>(std::min(end.get<std::uint64_t>(), largest)));
  std::string answer = "{\"version\":" + std::to_string(version_) +
                       ",\"count\":" + std::to_string(RecordsSeen()) +
                       ",\"total\":" + std::to_string(records->size()) + ",\"rows\":[";
  if (!AppendRows(answer, rows, &error)) {
    return ReadFailure(error);
  }
  answer += "]}";
  return {200, std::move(answer)};
}

namespace {

// What stats tells of one column over the rows it reads.
struct ColumnStats {
  ViewColumn column;
  std::int64_t count = 0;
  double lowest = 0;
  double highest = 0;
  double sum = 0;
  std::map<std::string, std::int64_t> words;

  void Add(std::int64_t number, const unsigned char* record) {
    if (IsTextColumn(column)) {
      count += formats::TrimBlanks(ShownValue(column, number, record, false)).empty() ? 0 : 1;
      return;
    }
    if (column.item != nullptr && !column.item->words.empty()) {
      ++words[ShownValue(column, number, record, true)];
    }
    const double value = NumberValue(column, number, record);
    lowest = count == 0 ? value : std::min(lowest, value);
    highest = count == 0 ? value : std::max(highest, value);
    sum += value;
    ++count;
  }

  json Told() const {
    json told = {{"item", ColumnName(column)}, {"count", count}};
    if (IsTextColumn(column)) {
      return told;
    }
    if (column.item != nullptr && !column.item->words.empty()) {
      told["words"] = words;
      return told;
    }
    told["min"] = count > 0 ? json(lowest) : json();
    told["max"] = count > 0 ? json(highest) : json();
    told["mean"] = count > 0 ? json(sum / static_cast<double>(count)) : json();
    return told;
  }
};

}  // namespace

ServeAnswer ServedRoster::Stats(std::string_view body) {
  std::string error;
  const std::optional<json> parsed = ReadBody(body, kViewBody, &error);
  std::optional<RowSelection> selection;
  if (parsed) {
    selection = ReadRowSelection(*parsed, &error);
  }
  if (!selection) {
    return ErrorAnswer(400, error);
  }
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  ServeAnswer failure;
  const std::vector<std::int64_t>* records = RecordsOf(selection->view, &failure);
  if (records == nullptr) {
    return failure;
  }
  // In the file's order, so that the file is read about once.
  const std::span<const std::int64_t> rows = Slice(*records, selection->start, selection->end);
  std::vector<std::int64_t> numbers(rows.begin(), rows.end());
  std::sort(numbers.begin(), numbers.end());
  std::vector<ColumnStats> stats;
  for (const ViewColumn& column : selection->columns) {
    stats.push_back({column, 0, 0, 0, 0, {}});
  }
  store::RecordBlocks blocks(file_);
  for (const std::int64_t number : numbers) {
    const unsigned char* record = blocks.Record(number);
    if (record == nullptr) {
      return ReadFailure(blocks.error());
    }
    for (ColumnStats& column : stats) {
      column.Add(number, record);
    }
  }
  json told = json::array();
  for (const ColumnStats& column : stats) {
    told.push_back(column.Told());
  }
  return {200, json{{"rows", numbers.size()}, {"stats", told}}.dump()};
}

ServeAnswer ServedRoster::Roster() {
  std::string error;
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  std::string body = RosterHead(options_.path, options_.readOnly, version_) + ColumnsText();
  body += ",\"records\":[";
  store::RecordBlocks blocks(file_);
  std::int64_t number = 0;
  for (std::span<unsigned char> block = blocks.NextBlock(); !block.empty();
       block = blocks.NextBlock()) {
    for (std::size_t at = 0; at + kRecordSize <= block.size(); at += kRecordSize) {
      if (++number > 1) {
        body += ",\n";
      }
      AppendRow(body, number, block.data() + at);
    }
  }
  if (!blocks.error().empty()) {
    return ReadFailure(blocks.error());
  }
  body += "]}";
  return {200, std::move(body)};
}

ServeAnswer ServedRoster::Edit(std::string_view body) {
  if (options_.readOnly) {
    return ErrorAnswer(403, "the roster is served read-only");
  }
  std::string error;
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  std::optional<EditChanges> edit = ReadChanges(body, RecordsSeen(), &error);
  if (!edit) {
    return ErrorAnswer(400, error);
  }
  if (static_cast<std::int64_t>(edit->changes.size()) > kInPlaceRecords) {
    return EditMany(*edit);
  }
  const std::vector<RequestedChange>* changes = &edit->changes;
  // The records the edit names, read again: only what they hold counts.
  HeldRecords named;
  for (const RequestedChange& change : *changes) {
    named.numbers.push_back(change.record);
  }
  if (!ReadAgain(named, &error)) {
    return ReadFailure(error);
  }
  const RecordAt recordAt = named.At();
  std::vector<std::int64_t> records;
  std::map<std::int64_t, std::vector<const RequestedChange*>> byRecord;
  if (!GroupByRecord(*changes, &records, &byRecord, &error)) {
    return ErrorAnswer(400, error);
  }
  if (std::optional<ServeAnswer> conflict = Conflicts(*changes, recordAt)) {
    return std::move(*conflict);
  }
  // All refusals are told, not only the first few.
  batch::Batch batch(std::numeric_limits<std::size_t>::max());
  for (const std::int64_t number : records) {
    std::vector<batch::Assignment> assignments;
    for (const RequestedChange* change : byRecord[number]) {
      assignments.push_back({change->item, edit->ValueOf(*change)});
    }
    batch.Plan(number, recordAt(number), assignments, "");
  }
  if (batch.refused()) {
    const std::vector<std::string>& refusals = batch.refusals().kept();
    return {400, ErrorBody(refusals.front(), refusals)};
  }
  HistoryStep step;
  for (const batch::RecordChange& change : batch.changes()) {
    step.AddRecord(change.number, recordAt(change.number), change.after.data());
  }
  if (std::optional<ServeAnswer> failure = WriteBatch(batch, recordAt)) {
    return std::move(*failure);
  }
  if (step.values() > 0) {
    step.SetSummary("changed " + ValuesInRecords(step.values(), step.records()));
    history_.Add(std::move(step));
  }
  std::string answer = "{\"version\":" + std::to_string(version_) + ",\"records\":[";
  if (!AppendRows(answer, records, &error)) {
    return ReadFailure(error);
  }
  answer += "]}";
  return {200, std::move(answer)};
}

namespace {

// The changes in record order, each record's in the body's order; false
// with *error when one names an item of a record twice.
bool SortByRecord(std::vector<RequestedChange>& changes, std::string* error) {
  const auto byRecord = [](const RequestedChange& a, const RequestedChange& b) {
    return a.record < b.record;
  };
  // A paste comes in record order, and a sort would take a copy of it.
  if (!std::is_sorted(changes.begin(), changes.end(), byRecord)) {
    std::stable_sort(changes.begin(), changes.end(), byRecord);
  }
  for (std::size_t first = 0, end = 0; first < changes.size(); first = end) {
    for (end = first; end < changes.size() && changes[end].record == changes[first].record; ++end) {
      for (std::size_t earlier = first; earlier < end; ++earlier) {
        if (changes[earlier].item == changes[end].item) {
          *error = "record " + std::to_string(changes[end].record) + ", " +
                   changes[end].item->name + ": given twice";
          return false;
        }
      }
    }
  }
  return true;
}

constexpr std::size_t kToldConflicts = 100;

// How many records changes (in record order) name: an edit of all items
// of a few hundred records is still written in place.
std::int64_t RecordsNamed(const std::vector<RequestedChange>& changes) {
  std::int64_t records = 0;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    records += i == 0 || changes[i].record != changes[i - 1].record;
  }
  return records;
}

}  // namespace

ServeAnswer ServedRoster::EditMany(EditChanges& edit) {
  const std::int64_t versionBefore = version_;
  std::vector<RequestedChange>& changes = edit.changes;
  std::string error;
  if (!SortByRecord(changes, &error)) {
    return ErrorAnswer(400, error);
  }
  HistoryStep step;
  batch::Written written;
  const auto plan = [&](batch::Batch& batch,
                        const store::RosterFile& file) -> std::optional<ServeAnswer> {
    step = HistoryStep();
    store::RecordBlocks blocks(file);
    std::vector<batch::Assignment> assignments;
    std::vector<std::string> conflicts;
    std::size_t conflicting = 0;
    for (std::size_t i = 0; i < changes.size();) {
      const std::int64_t number = changes[i].record;
      const unsigned char* record = blocks.Record(number);
      if (record == nullptr) {
        return blocks.shortened() ? ErrorAnswer(409, options_.path +
                                                         ": became shorter meanwhile; load the "
                                                         "page again")
                                  : ReadFailure(blocks.error());
      }
      assignments.clear();
      for (; i < changes.size() && changes[i].record == number; ++i) {
        const RequestedChange& change = changes[i];
        if (!ShowsExpected(*change.item, record, change.expected) &&
            conflicting++ < kToldConflicts) {
          conflicts.push_back("record " + std::to_string(number) + ", " + change.item->name +
                              ": changed on disk meanwhile (now " +
                              ShownForMessage(*change.item, record) + ")");
        }
        assignments.push_back({change.item, edit.ValueOf(change)});
      }
      batch.Plan(number, record, assignments, "");
      if (batch.failed()) {
        break;  // writing the new version tells why
      }
      if (batch.planned().items > 0) {
        step.AddRecord(number, record, batch.planned().after.data());
      }
    }
    if (conflicting > 0) {
      return ServeAnswer{409, json{{"error", conflicts.front()},
                                   {"errors", conflicts},
                                   {"conflicts", conflicting},
                                   {"records", json::array()}}
                                  .dump()};
    }
    return std::nullopt;
  };
  if (std::optional<ServeAnswer> answer = WritePlanned(RecordsNamed(changes), plan, &written)) {
    return std::move(*answer);
  }
  if (written.items > 0) {
    step.SetSummary("changed " + ValuesInRecords(written.items, written.records));
    history_.Add(std::move(step));
  }
  // Rows of that many records are for the page to fetch as it shows them:
  // the version before the edit, so that the next poll brings them.
  return {200,
          json{{"version", versionBefore}, {"records", json::array()}, {"reload", true}}.dump()};
}

std::optional<ServeAnswer> ServedRoster::Conflicts(const std::vector<RequestedChange>& changes,
                                                   const RecordAt& recordAt) {
  std::vector<std::string> conflicts;
  std::vector<std::int64_t> conflicting;
  for (const RequestedChange& change : changes) {
    const unsigned char* record = recordAt(change.record);
    if (ShowsExpected(*change.item, record, change.expected)) {
      continue;
    }
    conflicts.push_back("record " + std::to_string(change.record) + ", " + change.item->name +
                        ": changed on disk meanwhile (now " +
                        ShownForMessage(*change.item, record) + ")");
    if (std::find(conflicting.begin(), conflicting.end(), change.record) == conflicting.end()) {
      conflicting.push_back(change.record);
    }
  }
  if (conflicts.empty()) {
    return std::nullopt;
  }
  std::string answer = "{\"error\":";
  formats::AppendJsonString(answer, conflicts.front());
  answer += ",\"errors\":" + json(conflicts).dump() + ",\"records\":[";
  for (const std::int64_t number : conflicting) {
    answer += number == conflicting.front() ? "" : ",";
    AppendRow(answer, number, recordAt(number));
  }
  answer += "]}";
  return ServeAnswer{409, std::move(answer)};
}

std::optional<ServeAnswer> ServedRoster::WriteBatch(const batch::Batch& batch,
                                                    const RecordAt& before) {
  if (batch.changes().empty()) {
    return std::nullopt;
  }
  const std::string backup =
      backedUp_ ? std::string() : store::BackupPathFor(options_.path, options_.backup);
  const batch::Written written = batch::WriteInPlace(batch, file_, options_.path, backup, before);
  if (!backup.empty() && written.backupPath.empty()) {
    return ErrorAnswer(500, written.error);  // no backup: nothing is written
  }
  backedUp_ = true;
  if (!written.backupPath.empty()) {
    backupPath_ = written.backupPath;
  }
  // What the file holds now is what the page shows.
  ++version_;
  std::vector<std::int64_t> numbers;
  for (const batch::RecordChange& change : batch.changes()) {
    numbers.push_back(change.number);
    changedAt_[static_cast<std::size_t>(change.number - 1)] = version_;
  }
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  // The stamp this write left, so that the next request does not read the
  // whole file again for it; the poll still does until it settles, for a
  // write of another program within the same tick of the clock.
  stamp_ = file_.Stamp();
  stampSince_ = std::chrono::steady_clock::now();
  std::vector<unsigned char> bytes;
  std::string ignored;  // the next poll tells
  if (ReadScattered(file_, numbers, &bytes, &ignored)) {
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      seen_[static_cast<std::size_t>(numbers[i] - 1)] = RecordHash(bytes.data() + i * kRecordSize);
    }
  }
  if (!written.error.empty()) {
    return ErrorAnswer(500, written.error);
  }
  return std::nullopt;
}

ServeAnswer ServedRoster::Changes() {
  std::string error;
  if (!Follow(&error)) {
    return ReadFailure(error);
  }
  // Records moved by the row menu show as moves, one line a run.
  batch::DiffWriter diff(formats::DiffFormat::kText);
  std::string text;
  const batch::RosterInput now{"the file now", file_, file_.Length()};
  if (!diff.CompareHeldWithRoster(
          {start_, "the file at start"}, now, [&text](const std::string& lines) { text += lines; },
          &error)) {
    return ReadFailure(error);
  }
  text += diff.Finish();
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return {200, json{{"lines", lines}}.dump()};
}

ServeAnswer ServedRoster::Poll(std::int64_t version) {
  std::string error;
  if (!Follow(&error, true)) {
    return ReadFailure(error);
  }
  bool reload = version < reloadedAt_;
  std::vector<std::int64_t> changed;
  for (std::size_t i = 0; !reload && version < version_ && i < changedAt_.size(); ++i) {
    if (changedAt_[i] > version) {
      changed.push_back(static_cast<std::int64_t>(i) + 1);
      reload = changed.size() > kMostPolledRows;
    }
  }
  std::string answer = "{\"version\":" + std::to_string(version_) + ",\"records\":[";
  if (!reload && !AppendRows(answer, changed, &error)) {
    return ReadFailure(error);
  }
  answer += "],\"reload\":";
  answer += reload ? "true}" : "false}";
  return {200, std::move(answer)};
}

namespace {

const char* ContentType(formats::ExportFormat format) {
  return format == formats::ExportFormat::kCsv ? "text/csv; charset=utf-8" : "application/json";
}

// The rows of a download of what is shown: records in the view's order,
// the record number and the columns, a block's worth read at a time.
bool WriteShownRows(const store::RosterFile& file, const std::vector<std::int64_t>& records,
                    const std::vector<ViewColumn>& columns, const formats::ExportStyle& style,
                    formats::Output& output, std::string* error) {
  const bool csv = style.format == formats::ExportFormat::kCsv;
  std::string& text = output.text();
  text += style.byteOrderMark ? "\xEF\xBB\xBF" : "";
  if (csv) {
    text += "record";
    for (const ViewColumn& column : columns) {
      text += ',';
      formats::AppendCsvField(text, ColumnName(column));
    }
    text += "\r\n";
  } else {
    text += '[';
  }
  std::vector<unsigned char> bytes;
  for (std::size_t first = 0; first < records.size() && !output.failed();
       first += store::kBlockRecords) {
    const std::span<const std::int64_t> part = std::span(records).subspan(
        first, std::min<std::size_t>(store::kBlockRecords, records.size() - first));
    if (!ReadScattered(file, part, &bytes, error)) {
      return false;
    }
    for (std::size_t i = 0; i < part.size(); ++i) {
      const unsigned char* record = bytes.data() + i * kRecordSize;
      text += csv ? "" : first + i == 0 ? "\n{\"record\":" : ",\n{\"record\":";
      formats::AppendNumber(text, part[i]);
      for (const ViewColumn& column : columns) {
        const std::string shown = ShownValue(column, part[i], record, style.words);
        if (csv) {
          text += ',';
          formats::AppendCsvField(text, shown);
          continue;
        }
        text += ',';
        formats::AppendJsonString(text, ColumnName(column));
        text += ':';
        // A code shown as its word is a text; every other value but a text's a number.
        const bool number = !IsTextColumn(column) && (shown.empty() || shown[0] == '-' ||
                                                      (shown[0] >= '0' && shown[0] <= '9'));
        if (number) {
          text += shown;
        } else {
          formats::AppendJsonString(text, shown);
        }
      }
      text += csv ? "\r\n" : "}";
    }
    output.SendWhenFull();
  }
  text += csv ? "" : records.empty() ? "]\n" : "\n]\n";
  return true;
}

Download Refused(ServeAnswer refusal) {
  Download download;
  download.refusal = std::move(refusal);
  return download;
}

// A download's type and name, and in *file a file of its own, which it
// reads after serve's lock is given up; the refusal when it cannot be opened.
Download StartDownload(const std::string& path, formats::ExportFormat format,
                       std::shared_ptr<store::RosterFile>* file) {
  Download download;
  std::string error;
  std::optional<store::RosterFile> opened = store::OpenRosterFileForReading(path, &error);
  if (!opened) {
    download.refusal = ErrorAnswer(500, error);
    return download;
  }
  *file = std::make_shared<store::RosterFile>(std::move(*opened));
  const bool csv = format == formats::ExportFormat::kCsv;
  download.contentType = ContentType(format);
  download.fileName = std::filesystem::path(path).stem().string() + (csv ? ".csv" : ".json");
  return download;
}

}  // namespace

Download ServedRoster::Export(formats::ExportFormat format, bool byteOrderMark) {
  std::shared_ptr<store::RosterFile> file;
  Download download = StartDownload(options_.path, format, &file);
  if (file) {
    download.writeBytes = [file, format, byteOrderMark](const formats::Output::Sink& write) {
      formats::Output output(write, "the download");
      std::string error;
      formats::WriteExport(*file, {format, byteOrderMark}, {1, store::RecordCount(*file)}, output,
                           &error);
      return error.empty() && output.Finish(&error);
    };
  }
  return download;
}

Download ServedRoster::DownloadOf(std::string_view body) {
  std::string error;
  const std::optional<json> parsed = ReadBody(body, kViewBody, &error);
  if (!parsed) {
    return Refused(ErrorAnswer(400, error));
  }
  const json format = parsed->value("format", json());
  if (format != "csv" && format != "json") {
    return Refused(ErrorAnswer(400, "format must be csv or json"));
  }
  formats::ExportStyle style;
  style.format = format == "csv" ? formats::ExportFormat::kCsv : formats::ExportFormat::kJson;
  bool shown = false;
  for (const auto& [name, flag] : {std::pair{"bom", &style.byteOrderMark},
                                   std::pair{"words", &style.words}, std::pair{"shown", &shown}}) {
    const json value = parsed->value(name, json(false));
    if (!value.is_boolean()) {
      return Refused(ErrorAnswer(400, std::string(name) + " is not true or false"));
    }
    *flag = value.get<bool>();
  }
  if (!shown) {
    return Export(style.format, style.byteOrderMark);
  }
  std::optional<RowSelection> selection = ReadRowSelection(*parsed, &error);
  if (!selection) {
    return Refused(ErrorAnswer(400, error));
  }
  if (!Follow(&error)) {
    return Refused(ReadFailure(error));
  }
  ServeAnswer failure;
  const std::vector<std::int64_t>* records = RecordsOf(selection->view, &failure);
  if (records == nullptr) {
    return Refused(failure);
  }
  std::shared_ptr<store::RosterFile> file;
  Download download = StartDownload(options_.path, style.format, &file);
  if (!file) {
    return download;
  }
  const std::span<const std::int64_t> rows = Slice(*records, selection->start, selection->end);
  auto chosen = std::make_shared<const std::vector<std::int64_t>>(rows.begin(), rows.end());
  download.writeBytes = [file, chosen, columns = std::move(selection->columns),
                         style](const formats::Output::Sink& write) {
    formats::Output output(write, "the download");
    std::string readError;
    return WriteShownRows(*file, *chosen, columns, style, output, &readError) &&
           output.Finish(&readError);
  };
  return download;
}

}  // namespace serve
