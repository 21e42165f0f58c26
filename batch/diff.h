// What differs between two versions of records, written as the diff command
// and a dry-run import print it: one line per item, a line per run of other
// bytes, and lines for records only one file holds, as text or as JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "batch/roster_input.h"
#include "formats/entry_lines.h"
#include "roster/items.h"

namespace batch {

// Whole records held in memory, and the name a line gives them.
struct HeldRecords {
  std::span<const unsigned char> bytes;
  std::string name;
};

class DiffWriter : public formats::EntryLines {
 public:
  explicit DiffWriter(formats::DiffFormat format) : formats::EntryLines(format) {}

  // Two whole records with the same number. Items whose shown values differ
  // get a line each ("record 3 weightPounds: 215 -> 220"); bytes that
  // differ outside them, behind a text's end for instance, one line per run
  // ("record 3 bytes 62-71 differ").
  void CompareRecords(std::int64_t number, const unsigned char* before, const unsigned char* after);
  // Records first to last that only the file named holds.
  void OnlyIn(std::int64_t first, std::int64_t last, const std::string& name);
  // A partial record at the end of the file named, with its length.
  void Partial(std::int64_t number, int length, const std::string& name);

  // Two rosters, record by record: CompareRecords for each record both hold
  // whole, sending the lines on after each that differs; whole records that
  // shifted as one line a run ("records 12-20 moved to 11-19"); then the
  // records only one holds, and a partial record at the end that the other
  // does not hold alike. False, with *error, when a file could not be read
  // whole.
  bool CompareRosters(const RosterInput& before, const RosterInput& after,
                      const formats::SendLines& send, std::string* error);

  // Whole records held in memory against a roster's file, its partial
  // record left out; false with *error when the file could not be read.
  bool CompareHeldWithRoster(const HeldRecords& before, const RosterInput& after,
                             const formats::SendLines& send, std::string* error);

  bool differs() const { return any(); }

 private:
  void CompareItems(std::int64_t number, const unsigned char* before, const unsigned char* after,
                    bool* shown);
  void CompareOtherBytes(std::int64_t number, const unsigned char* before,
                         const unsigned char* after, const bool* shown);
  void TellPartial(const RosterInput& before, const RosterInput& after);
};

}  // namespace batch
