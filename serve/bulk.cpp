#include "serve/bulk.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch.h"
#include "batch/plan.h"
#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/batch_rule.h"
#include "roster/items.h"
#include "roster/player_layout.h"
#include "serve/view.h"
#include "store/record_blocks.h"

namespace serve {
namespace {

using json = nlohmann::json;

// What a change covers: records in record order, and items in item order.
struct Selection {
  std::vector<std::int64_t> records;
  std::vector<const roster::Item*> items;
};

// An answer instead of a selection or a change: malformed (400) or the file
// could not be read (500).
struct Failure {
  int status = 400;
  std::string line;
};

// The selection of a request's body; the records the file holds in the
// view's rows, items only (a derived column takes no entry).
std::optional<Selection> ReadSelection(const json& body, const ServedRoster& roster,
                                       Failure* failure) {
  std::string error;
  const std::optional<RowSelection> rows = ReadRowSelection(body, &error);
  if (!rows) {
    *failure = {400, error};
    return std::nullopt;
  }
  Selection selection;
  if (!ViewRecords(roster.file(), rows->view, &selection.records, &error)) {
    *failure = {500, roster.options().path + ": cannot be read: " + error};
    return std::nullopt;
  }
  const auto size = static_cast<std::int64_t>(selection.records.size());
  selection.records.erase(selection.records.begin() + std::min(rows->end, size),
                          selection.records.end());
  selection.records.erase(selection.records.begin(),
                          selection.records.begin() + std::min(rows->start, size));
  // The file is read front to back.
  std::sort(selection.records.begin(), selection.records.end());
  for (const ViewColumn& column : rows->columns) {
    if (column.item != nullptr && std::find(selection.items.begin(), selection.items.end(),
                                            column.item) == selection.items.end()) {
      selection.items.push_back(column.item);
    }
  }
  std::sort(selection.items.begin(), selection.items.end(),
            [](const roster::Item* a, const roster::Item* b) { return a->number < b->number; });
  return selection;
}

bool Flag(const json& body, const char* name) {
  const auto flag = body.find(name);
  return flag != body.end() && flag->is_boolean() && flag->get<bool>();
}

// The new values of a record's items: assignments whose texts live in texts.
using RecordAssignments =
    std::function<void(const unsigned char* record, std::vector<batch::Assignment>& assignments,
                       std::vector<std::string>& texts)>;

// Plans assign over the records of selection into batch, reading them from
// file, and keeps what each changes in *step unless it is null.
std::optional<ServeAnswer> PlanSelection(const Selection& selection,
                                         const RecordAssignments& assign, batch::Batch& batch,
                                         const store::RosterFile& file, const std::string& path,
                                         HistoryStep* step) {
  store::RecordBlocks blocks(file);
  std::vector<batch::Assignment> assignments;
  // An assignment's text stays where it is: at most one for each item.
  std::vector<std::string> texts;
  texts.reserve(selection.items.size());
  for (const std::int64_t number : selection.records) {
    const unsigned char* record = blocks.Record(number);
    if (record == nullptr) {
      return ErrorAnswer(
          blocks.shortened() ? 409 : 500,
          path + (blocks.shortened() ? ": became shorter meanwhile; load the page again"
                                     : ": cannot be read: " + blocks.error()));
    }
    assignments.clear();
    texts.clear();
    assign(record, assignments, texts);
    batch.Plan(number, record, assignments, "");
    if (batch.failed()) {
      break;  // writing the new version tells why
    }
    if (step != nullptr && batch.planned().items > 0) {
      step->AddRecord(number, record, batch.planned().after.data());
    }
  }
  return std::nullopt;
}

// What assign would change over the selection, counted, or the answer
// that refuses it.
std::optional<ServeAnswer> CountChanges(ServedRoster& roster, const Selection& selection,
                                        const RecordAssignments& assign, batch::Batch& batch) {
  batch.CountOnly();
  if (std::optional<ServeAnswer> answer =
          PlanSelection(selection, assign, batch, roster.file(), roster.options().path, nullptr)) {
    return answer;
  }
  if (batch.refused()) {
    return ServeAnswer{400, json{{"error", batch.refusals().kept().front()},
                                 {"errors", batch.refusals().kept()},
                                 {"refused", batch.refusals().count()}}
                                .dump()};
  }
  return std::nullopt;
}

// Previews or makes the change assign over the selection read from body.
ServeAnswer ChangeSelection(ServedRoster& roster, const json& body, const Selection& selection,
                            const RecordAssignments& assign) {
  auto records = static_cast<std::int64_t>(selection.records.size());
  if (Flag(body, "preview") || records > ServedRoster::kInPlaceRecords) {
    // Counted first, a large selection that changes few records is still
    // written in place, beside the editor.
    batch::Batch batch(100);
    if (std::optional<ServeAnswer> answer = CountChanges(roster, selection, assign, batch)) {
      return std::move(*answer);
    }
    if (Flag(body, "preview")) {
      return {200,
              json{{"values", batch.items()},
                   {"records", batch.records()},
                   {"summary", "would change " + ValuesInRecords(batch.items(), batch.records())}}
                  .dump()};
    }
    records = batch.records();
  }
  HistoryStep step;
  batch::Written written;
  if (std::optional<ServeAnswer> answer = roster.WritePlanned(
          records,
          [&](batch::Batch& batch, const store::RosterFile& file) {
            step = HistoryStep();
            return PlanSelection(selection, assign, batch, file, roster.options().path, &step);
          },
          &written)) {
    return std::move(*answer);
  }
  const std::string summary = "changed " + ValuesInRecords(written.items, written.records);
  if (written.items > 0) {
    step.SetSummary(summary);
    roster.history().Add(std::move(step));
  }
  return {200, json{{"values", written.items},
                    {"records", written.records},
                    {"summary", summary},
                    {"version", roster.version()}}
                   .dump()};
}

// The body as JSON, an object, or a failure.
std::optional<json> ReadJsonBody(std::string_view body, Failure* failure) {
  std::string error;
  std::optional<json> parsed = ReadBody(body, kViewBody, &error);
  if (!parsed) {
    *failure = {400, error};
  }
  return parsed;
}

// A whole number with an optional sign, blanks around it.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
  text = formats::TrimBlanks(text);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
  }
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty()) {
    return std::nullopt;
  }
  return value;
}

enum class BulkOp { kSet, kAdd, kSubtract };

struct BulkRequest {
  BulkOp op = BulkOp::kSet;
  std::string value;  // as typed in a cell
  bool clamp = false;
  std::vector<const roster::Item*> numbers;  // the numeric items it changes
  std::vector<std::int64_t> setTo;           // for a set: their values, as read
  std::vector<const roster::Item*> texts;    // the text items a set changes
  std::int64_t by = 0;                       // for an add or subtract
};

std::optional<BulkRequest> ReadBulk(const json& body, const Selection& selection,
                                    Failure* failure) {
  const auto op = body.find("op");
  const auto value = body.find("value");
  const std::string name = op != body.end() && op->is_string() ? op->get<std::string>() : "";
  if (name != "set" && name != "add" && name != "subtract") {
    *failure = {400, "op is not set, add or subtract"};
    return std::nullopt;
  }
  if (value == body.end() || !(value->is_string() || value->is_number_integer())) {
    *failure = {400, "value is not a string or a whole number"};
    return std::nullopt;
  }
  BulkRequest request;
  request.op = name == "set" ? BulkOp::kSet : name == "add" ? BulkOp::kAdd : BulkOp::kSubtract;
  request.value = value->is_string() ? value->get<std::string>() : value->dump();
  request.clamp = Flag(body, "clamp");
  for (const roster::Item* item : selection.items) {
    if (request.op == BulkOp::kSet) {
      if (roster::IsText(*item)) {
        request.texts.push_back(item);
        continue;
      }
      std::string problem;
      const std::optional<long long> number =
          formats::ReadItemNumber(*item, request.value, &problem);
      if (!number) {
        *failure = {400, std::string(item->name) + ": " + problem};
        return std::nullopt;
      }
      request.numbers.push_back(item);
      request.setTo.push_back(*number);
    } else if (!roster::IsText(*item) && item->kind != roster::ItemKind::kCode) {
      // A code names a word; a sum of codes names none.
      request.numbers.push_back(item);
    }
  }
  if (request.op != BulkOp::kSet) {
    const std::optional<std::int64_t> by = WholeNumber(request.value);
    if (!by || *by < -(std::int64_t{1} << 40) || *by > (std::int64_t{1} << 40)) {
      *failure = {400, formats::Quoted(request.value) + " is not a whole number"};
      return std::nullopt;
    }
    request.by = request.op == BulkOp::kAdd ? *by : -*by;
    if (request.numbers.empty()) {
      *failure = {400, "the selection holds no number to " + name};
      return std::nullopt;
    }
  }
  return request;
}

// The assignments of a bulk change on one record.
void AssignBulk(const BulkRequest& request, const unsigned char* record,
                std::vector<batch::Assignment>& assignments, std::vector<std::string>& texts) {
  std::vector<std::int64_t> values(request.numbers.size());
  for (std::size_t i = 0; i < request.numbers.size(); ++i) {
    values[i] =
        request.op == BulkOp::kSet
            ? request.setTo[i]
            : roster::ItemValue(*request.numbers[i], record, roster::kRecordSize) + request.by;
  }
  if (request.clamp) {
    unsigned char after[roster::kRecordSize];
    std::copy(record, record + roster::kRecordSize, after);
    roster::ClampToBatchRule(after, request.numbers, values);
    for (std::size_t i = 0; i < request.numbers.size(); ++i) {
      values[i] = roster::ItemValue(*request.numbers[i], after, roster::kRecordSize);
    }
  }
  for (std::size_t i = 0; i < request.numbers.size(); ++i) {
    texts.push_back(std::to_string(values[i]));
  }
  for (std::size_t i = 0; i < request.numbers.size(); ++i) {
    assignments.push_back({request.numbers[i], texts[i]});
  }
  for (const roster::Item* item : request.texts) {
    assignments.push_back({item, request.value});
  }
}

struct ReplaceRequest {
  std::string find;
  std::string replace;
  bool whole;      // the whole text, not a part of it
  bool matchCase;  // else ASCII letters match in either case
};

char Folded(char c, bool matchCase) {
  return !matchCase && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// text with find replaced by replace: the whole text when it is find, else
// every place that holds it. Nothing when find is not in text.
std::optional<std::string> Replaced(const ReplaceRequest& request, std::string_view text) {
  const auto same = [&request](char a, char b) {
    return Folded(a, request.matchCase) == Folded(b, request.matchCase);
  };
  if (request.whole) {
    if (text.size() == request.find.size() &&
        std::equal(text.begin(), text.end(), request.find.begin(), same)) {
      return request.replace;
    }
    return std::nullopt;
  }
  std::string result;
  bool found = false;
  for (auto at = text.begin(); at != text.end();) {
    const auto match = std::search(at, text.end(), request.find.begin(), request.find.end(), same);
    result.append(at, match);
    if (match == text.end()) {
      break;
    }
    result += request.replace;
    found = true;
    at = match + static_cast<std::ptrdiff_t>(request.find.size());
  }
  return found ? std::optional<std::string>(result) : std::nullopt;
}

}  // namespace

ServeAnswer Bulk(ServedRoster& roster, std::string_view body) {
  Failure failure;
  std::optional<json> parsed = ReadJsonBody(body, &failure);
  std::optional<Selection> selection;
  std::optional<BulkRequest> request;
  if (!parsed || !(selection = ReadSelection(*parsed, roster, &failure)) ||
      !(request = ReadBulk(*parsed, *selection, &failure))) {
    return ErrorAnswer(failure.status, failure.line);
  }
  return ChangeSelection(
      roster, *parsed, *selection,
      [&request](const unsigned char* record, std::vector<batch::Assignment>& assignments,
                 std::vector<std::string>& texts) {
        AssignBulk(*request, record, assignments, texts);
      });
}

ServeAnswer Replace(ServedRoster& roster, std::string_view body) {
  Failure failure;
  std::optional<json> parsed = ReadJsonBody(body, &failure);
  std::optional<Selection> selection;
  if (!parsed || !(selection = ReadSelection(*parsed, roster, &failure))) {
    return ErrorAnswer(failure.status, failure.line);
  }
  const auto find = parsed->find("find");
  const auto replace = parsed->find("replace");
  if (find == parsed->end() || !find->is_string() || find->get<std::string>().empty()) {
    return ErrorAnswer(400, "find is not a text to find");
  }
  if (replace == parsed->end() || !replace->is_string()) {
    return ErrorAnswer(400, "replace is not a text");
  }
  const ReplaceRequest request{find->get<std::string>(), replace->get<std::string>(),
                               Flag(*parsed, "whole"), Flag(*parsed, "matchCase")};
  std::erase_if(selection->items, [](const roster::Item* item) { return !roster::IsText(*item); });
  return ChangeSelection(roster, *parsed, *selection,
                         [&request, &selection](const unsigned char* record,
                                                std::vector<batch::Assignment>& assignments,
                                                std::vector<std::string>& texts) {
                           for (const roster::Item* item : selection->items) {
                             if (std::optional<std::string> text =
                                     Replaced(request, formats::ItemText(*item, record))) {
                               texts.push_back(std::move(*text));
                               assignments.push_back({item, texts.back()});
                             }
                           }
                         });
}

}  // namespace serve
