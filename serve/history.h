// serve's undo history: each change made through the page (an edit, a bulk
// change, a replace) is one step, the values it changed as they were before
// and after, kept for as long as serve runs so that a reload of the page
// keeps it. Undoing a step expects the values it left.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "roster/items.h"

namespace serve {

// The values one change of the roster changed, in record order as added.
class HistoryStep {
 public:
  struct Value {
    std::int64_t record;
    const roster::Item* item;
    std::string_view before;  // as the sheet shows it: a number's digits, a text in UTF-8
    std::string_view after;
  };

  // Adds the items whose value differs between before and after, the bytes
  // of record number before and after the change.
  void AddRecord(std::int64_t number, const unsigned char* before, const unsigned char* after);

  std::int64_t values() const { return static_cast<std::int64_t>(values_.size()); }
  // More values than History keeps: those were let go as they came.
  bool tooLarge() const { return tooLarge_; }
  std::int64_t records() const { return records_; }
  Value at(std::int64_t index) const;
  // "changed 412 values in 206 records", as the change was told.
  const std::string& summary() const { return summary_; }
  void SetSummary(std::string summary) { summary_ = std::move(summary); }

 private:
  struct Held {
    std::uint32_t record;
    std::uint8_t item;    // its number
    std::uint32_t shown;  // where before and after start in shown_, each its length first
  };
  std::string_view ShownAt(std::size_t at) const;

  std::vector<Held> values_;
  std::string shown_;
  std::int64_t records_ = 0;
  bool tooLarge_ = false;
  std::string summary_;
};

// The steps to undo and to redo, newest last, at most mostValues values
// in all (kMostValues unless told): the oldest steps go first.
class History {
 public:
  static constexpr std::int64_t kMostValues = 4'000'000;
  explicit History(std::int64_t mostValues = kMostValues) : mostValues_(mostValues) {}

  // A new change: it can be undone, and nothing undone can be redone. A
  // step larger than mostValues leaves nothing to undo.
  void Add(HistoryStep step);
  // Forgets every step (the records were renumbered).
  void Clear();

  // The step the next undo (redo) takes back (puts again), or nullptr.
  const HistoryStep* NextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
  const HistoryStep* NextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
  // That step is undone (redone): it moves to the other list.
  void Undone();
  void Redone();

  std::vector<std::string> UndoSummaries() const;
  std::vector<std::string> RedoSummaries() const;

 private:
  void DropOldest();

  std::deque<HistoryStep> undo_;
  std::deque<HistoryStep> redo_;
  std::int64_t mostValues_;
  std::int64_t values_ = 0;
};

class ServedRoster;
struct ServeAnswer;

// POST /api/undo (/api/redo): the newest step to undo (redo), all of it
// or nothing, once every value it changed is still the one it left (the
// one it found): else 409 and nothing changes.
ServeAnswer UndoStep(ServedRoster& roster, bool redo);
// GET /api/history: {"undo": [summary, ...], "redo": [...]}, newest last.
ServeAnswer HistoryAnswer(ServedRoster& roster);

// "412 values in 206 records", with the singular for one.
std::string ValuesInRecords(std::int64_t values, std::int64_t records);

}  // namespace serve
