/*
 * Compares two roster images byte by byte and describes the first difference outside the editable
 * fields. Lengths are compared first, which lets the loop index both strings by one offset.
 */
#include "tests/support/roster_invariants.h"

#include <cstddef>

#include "tests/support/temp_roster.h"

namespace support {
namespace {

constexpr std::size_t kRecordSize = 191;
constexpr std::size_t kEditableRecords = 14;

// Offset 219 is 28 bytes into the second record, in an opaque range, so it must not change; from
// 14 * 191 = 2674 on, no byte may.
bool MayChange(std::size_t offset) {
  return offset / kRecordSize < kEditableRecords &&
         IsEditableOffset(static_cast<int>(offset % kRecordSize));
}

}  // namespace

std::string DescribeForeignChange(const std::string& before, const std::string& after) {
  if (after.size() != before.size()) {
    return "the file changed length from " + std::to_string(before.size()) + " to " +
           std::to_string(after.size()) + " bytes";
  }
  for (std::size_t offset = 0; offset < before.size(); ++offset) {
    if (before[offset] != after[offset] && !MayChange(offset)) {
      return "byte " + std::to_string(offset) + " (record " +
             std::to_string(offset / kRecordSize + 1) + ", offset " +
             std::to_string(offset % kRecordSize) + ") changed from " +
             std::to_string(static_cast<unsigned char>(before[offset])) + " to " +
             std::to_string(static_cast<unsigned char>(after[offset]));
    }
  }
  return {};
}

}  // namespace support
