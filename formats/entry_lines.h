// Entries one a line, as diff and merge write what they find: lines of
// text, or the objects of a JSON array.
#pragma once

#include <cstdint>
#include <string>

#include "roster/items.h"

namespace formats {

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

}  // namespace formats
