#include "serve/history.h"

#include <cassert>
#include <nlohmann/json.hpp>
#include <utility>

#include "batch/batch.h"
#include "batch/plan.h"
#include "formats/item_values.h"
#include "roster/player_layout.h"
#include "serve/served_roster.h"
#include "store/record_blocks.h"

namespace serve {
namespace {

std::string Shown(const roster::Item& item, const unsigned char* record) {
  return roster::IsText(item)
             ? formats::ItemText(item, record)
             : std::to_string(roster::ItemValue(item, record, roster::kRecordSize));
}

std::int64_t ValuesOf(const std::deque<HistoryStep>& steps) {
  std::int64_t values = 0;
  for (const HistoryStep& step : steps) {
    values += step.values();
  }
  return values;
}

std::vector<std::string> SummariesOf(const std::deque<HistoryStep>& steps) {
  std::vector<std::string> summaries;
  for (const HistoryStep& step : steps) {
    summaries.push_back(step.summary());
  }
  return summaries;
}

}  // namespace

void HistoryStep::AddRecord(std::int64_t number, const unsigned char* before,
                            const unsigned char* after) {
  if (tooLarge_) {
    return;
  }
  bool any = false;
  for (const roster::Item& item : roster::Items()) {
    std::string was = Shown(item, before);
    std::string now = Shown(item, after);
    if (was == now) {
      continue;
    }
    // A text is at most a field's width of characters of three bytes each.
    assert(was.size() < 256 && now.size() < 256);
    values_.push_back({static_cast<std::uint32_t>(number), static_cast<std::uint8_t>(item.number),
                       static_cast<std::uint32_t>(shown_.size())});
    for (const std::string* text : {&was, &now}) {
      shown_ += static_cast<char>(text->size());
      shown_ += *text;
    }
    any = true;
  }
  records_ += any;
  if (values() > History::kMostValues) {
    tooLarge_ = true;
    values_ = {};
    shown_ = {};
  }
}

std::string_view HistoryStep::ShownAt(std::size_t at) const {
  return std::string_view(shown_).substr(at + 1, static_cast<unsigned char>(shown_[at]));
}

HistoryStep::Value HistoryStep::at(std::int64_t index) const {
  const Held& held = values_[static_cast<std::size_t>(index)];
  const std::string_view before = ShownAt(held.shown);
  return {held.record, roster::FindItem(held.item), before,
          ShownAt(held.shown + 1 + before.size())};
}

void History::Add(HistoryStep step) {
  redo_.clear();
  values_ = ValuesOf(undo_);
  if (step.tooLarge() || step.values() > mostValues_) {
    Clear();
    return;
  }
  values_ += step.values();
  undo_.push_back(std::move(step));
  DropOldest();
}

void History::Clear() {
  undo_.clear();
  redo_.clear();
  values_ = 0;
}

void History::Undone() {
  redo_.push_back(std::move(undo_.back()));
  undo_.pop_back();
}

void History::Redone() {
  undo_.push_back(std::move(redo_.back()));
  redo_.pop_back();
}

void History::DropOldest() {
  while (values_ > mostValues_ && !undo_.empty()) {
    values_ -= undo_.front().values();
    undo_.pop_front();
  }
}

std::vector<std::string> History::UndoSummaries() const {
  return SummariesOf(undo_);
}

std::vector<std::string> History::RedoSummaries() const {
  return SummariesOf(redo_);
}

namespace {

constexpr std::size_t kToldConflicts = 100;

// Plans the values of step back as they were before it (as it left them,
// for a redo) into batch, each checked against the value it should find in
// file; the 409 answer when one is another.
std::optional<ServeAnswer> PlanStep(const HistoryStep& step, bool redo, batch::Batch& batch,
                                    const store::RosterFile& file, const std::string& path) {
  store::RecordBlocks blocks(file);
  std::vector<batch::Assignment> assignments;
  std::vector<std::string> conflicts;
  std::int64_t conflicting = 0;
  for (std::int64_t i = 0; i < step.values();) {
    const std::int64_t number = step.at(i).record;
    const unsigned char* record = blocks.Record(number);
    if (record == nullptr) {
      return blocks.shortened()
                 ? ErrorAnswer(409, "record " + std::to_string(number) +
                                        ": no longer in the file; nothing is changed")
                 : ErrorAnswer(500, path + ": cannot be read: " + blocks.error());
    }
    assignments.clear();
    for (; i < step.values() && step.at(i).record == number; ++i) {
      const HistoryStep::Value value = step.at(i);
      const std::string now = Shown(*value.item, record);
      if (now != (redo ? value.before : value.after)) {
        if (conflicts.size() < kToldConflicts) {
          conflicts.push_back("record " + std::to_string(number) + ", " + value.item->name +
                              ": changed meanwhile (now " + now + ")");
        }
        ++conflicting;
      }
      assignments.push_back({value.item, redo ? value.after : value.before});
    }
    batch.Plan(number, record, assignments, "");
  }
  if (conflicting > 0) {
    return ServeAnswer{409, nlohmann::json{{"error", conflicts.front() + "; nothing is changed"},
                                           {"errors", conflicts},
                                           {"conflicts", conflicting}}
                                .dump()};
  }
  return std::nullopt;
}

}  // namespace

ServeAnswer UndoStep(ServedRoster& roster, bool redo) {
  History& history = roster.history();
  const HistoryStep* step = redo ? history.NextRedo() : history.NextUndo();
  if (step == nullptr) {
    return ErrorAnswer(400, redo ? "nothing to redo" : "nothing to undo");
  }
  batch::Written written;
  if (std::optional<ServeAnswer> answer = roster.WritePlanned(
          step->records(),
          [&](batch::Batch& batch, const store::RosterFile& file) {
            return PlanStep(*step, redo, batch, file, roster.options().path);
          },
          &written)) {
    return std::move(*answer);
  }
  const std::string summary = (redo ? "redid: " : "undid: ") + step->summary();
  if (redo) {
    history.Redone();
  } else {
    history.Undone();
  }
  return {200, nlohmann::json{{"summary", summary}, {"version", roster.version()}}.dump()};
}

ServeAnswer HistoryAnswer(ServedRoster& roster) {
  return {200, nlohmann::json{{"undo", roster.history().UndoSummaries()},
                              {"redo", roster.history().RedoSummaries()}}
                   .dump()};
}

std::string ValuesInRecords(std::int64_t values, std::int64_t records) {
  return std::to_string(values) + (values == 1 ? " value in " : " values in ") +
         std::to_string(records) + (records == 1 ? " record" : " records");
}

}  // namespace serve
