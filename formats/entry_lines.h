// Entries one a line, as diff and merge write what they find: lines of
// text, the objects of a JSON array, or the rows of a merge's conflict file.
// An Entry says what it is about and its values; Write is the one place
// that spells it in each form.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "roster/items.h"

namespace formats {

// kCsv: the rows of a merge's conflict file, "record,item,base,ours,theirs,take"
// under a header row, each value as export writes it and take left empty.
enum class DiffFormat { kText, kJson, kCsv };

// The named parts an entry's values go under. How each reads in a line and
// its key in JSON are one row each of a table in entry_lines.cpp.
enum class EntryPart {
  kFrom,       // ": 215", "from"
  kTo,         // " -> 220", "to"
  kDiffers,    // " differs", a line's words only (one byte)
  kDiffer,     // " differ", a line's words only (a run of bytes)
  kOnlyIn,     // " only in B.dat", "onlyIn"
  kPartialIn,  // " partial in B.dat", "partialIn"
  kLength,     // ": 10 of 191 bytes", "length"
  kBase,       // ": base 215", "base"
  kOurs,       // ", ours 220", "ours"
  kTheirs,     // ", theirs 225", "theirs"
  kConflict,   // ": deleted in ours, changed in theirs", "conflict"
  kLimit,      // "; 90 is above 60 (fgAttempted) once merged", "limit"
  kMovedTo,    // " moved to 11-19", "movedTo"
};

// What an entry is about and its values, in order. Made by one of the
// static functions, then given values with the Add calls.
class Entry {
 public:
  // A whole record: "record 3", {"record":3}.
  static Entry Record(std::int64_t number);
  // Records first to last: "records 4-5" ("record 4" for one),
  // {"records":[4,5]}.
  static Entry Records(std::int64_t first, std::int64_t last);
  // An item of a record: "record 3 weightPounds",
  // {"record":3,"item":"weightPounds"}.
  static Entry Item(std::int64_t number, std::string_view name);
  // Bytes first to last of a record: "record 3 bytes 62-71" ("byte 62" for
  // one), {"record":3,"bytes":[62,71]}.
  static Entry Bytes(std::int64_t number, int first, int last);

  // The item's shown value in record (a number, or a text in quotes), the
  // same in both forms.
  Entry& AddShown(EntryPart part, const roster::Item& item, const unsigned char* record);
  // A number, the same in both forms.
  Entry& AddNumber(EntryPart part, long long value);
  // Words as they are in a line and as a JSON string.
  Entry& AddWords(EntryPart part, std::string words);
  // Bytes first to last of bytes in hexadecimal: 0a1b in a line, "0a1b" in JSON.
  Entry& AddHex(EntryPart part, const unsigned char* bytes, int first, int last);
  // A part that only a line shows, in its words alone (kDiffers, kDiffer).
  Entry& AddNote(EntryPart part);
  // A line names the side of part (kOurs, kTheirs) so instead: ", mod2.dat
  // 225"; JSON and CSV keep the part's own key. label must outlive the Write.
  Entry& Label(EntryPart part, std::string_view label);
  // Records first to last: "11-19" ("11" for one) in a line, [11,19] in JSON.
  Entry& AddRange(EntryPart part, std::int64_t first, std::int64_t last);

 private:
  enum class Place { kRecord, kRecords, kItem, kBytes };
  struct Value {
    EntryPart part;
    std::string text;             // as a line shows it
    bool quoted = false;          // a string in JSON rather than the text itself
    std::string cell;             // as a conflict file holds it (export's form)
    std::string_view label = {};  // in a line, instead of the part's own name
    std::string json = {};        // when not empty, what JSON shows instead of text
  };
  static constexpr int kMostValues = 4;

  Entry(Place place, std::int64_t number) : place_(place), number_(number) {}
  Entry& Add(EntryPart part, std::string text, bool quoted);
  void AppendText(std::string& out) const;
  void AppendJson(std::string& out) const;
  void AppendCsv(std::string& out) const;

  Place place_;
  std::int64_t number_;     // the record, or the first of kRecords
  std::int64_t first_ = 0;  // kRecords: the first record; kBytes: the first byte
  std::int64_t last_ = 0;   // the last of them
  std::string_view item_;   // kItem: the item's name
  Value values_[kMostValues];
  int count_ = 0;

  friend class EntryLines;
};

// Entries one a line: lines of text, the objects of a JSON array, or CSV
// rows. What the diff and the merge write their findings into.
class EntryLines {
 public:
  explicit EntryLines(DiffFormat format) : format_(format) {}

  // Appends the entry in this writer's form.
  void Write(const Entry& entry);
  // Takes the lines written so far (to send them on and save memory).
  std::string TakeOutput();
  // What is left to write at the end: the closing bracket of JSON.
  std::string Finish();
  bool any() const { return any_; }

 private:
  bool json() const { return format_ == DiffFormat::kJson; }
  bool csv() const { return format_ == DiffFormat::kCsv; }

  DiffFormat format_;
  std::string out_;
  bool any_ = false;
};

// Where the lines of EntryLines go as they are found: handed the lines
// written since the last call, so that a long diff or merge needs little
// memory.
using SendLines = std::function<void(const std::string& lines)>;

// The header row of a merge's conflict file.
inline constexpr std::string_view kConflictHeader = "record,item,base,ours,theirs,take\n";

// The shown value of an item, for diff and merge lines: a number, or a text
// in quotes.
void AppendShown(std::string& out, const roster::Item& item, const unsigned char* record);

}  // namespace formats
