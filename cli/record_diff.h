// What differs between two versions of records, written as the diff command
// and a dry-run import print it: one line per item, a line per run of other
// bytes, and lines for records only one file holds, as text or as JSON.
#pragma once

#include <cstdint>
#include <string>

#include "roster/items.h"

namespace cli {

enum class DiffFormat { kText, kJson };

// Entries one a line: lines of text, or the objects of a JSON array. What
// the diff and the merge write their findings into.
class EntryLines {
 public:
  explicit EntryLines(DiffFormat format) : format_(format) {}

  // Takes the lines written so far (to send them on and save memory).
  std::string TakeOutput();
  // What is left to write at the end: the closing bracket of JSON.
  std::string Finish();
  bool any() const { return any_; }

 protected:
  // Starts an entry and returns the text to append it to.
  std::string& StartEntry();
  bool json() const { return format_ == DiffFormat::kJson; }

 private:
  DiffFormat format_;
  std::string out_;
  bool any_ = false;
};

// The shown value of an item, for diff and merge lines: a number, or a text
// in quotes.
void AppendShown(std::string& out, const roster::Item& item, const unsigned char* record);

class DiffWriter : public EntryLines {
 public:
  explicit DiffWriter(DiffFormat format) : EntryLines(format) {}

  // Two whole records with the same number. Items whose shown values differ
  // get a line each ("record 3 weightPounds: 215 -> 220"); bytes that
  // differ outside them, behind a text's end for instance, one line per run
  // ("record 3 bytes 62-71 differ").
  void CompareRecords(std::int64_t number, const unsigned char* before, const unsigned char* after);
  // Records first to last that only the file named holds.
  void OnlyIn(std::int64_t first, std::int64_t last, const std::string& name);
  // A partial record at the end of the file named, with its length.
  void Partial(std::int64_t number, int length, const std::string& name);

  bool differs() const { return any(); }
};

}  // namespace cli
