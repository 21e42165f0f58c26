#include "batch/diff.h"

#include <cstring>

#include "formats/item_values.h"
#include "formats/text_form.h"
#include "roster/items.h"
#include "roster/player_layout.h"

namespace batch {
namespace {

constexpr int kRecordSize = roster::kRecordSize;

bool SameShown(const roster::Item& item, const unsigned char* a, const unsigned char* b) {
  if (roster::IsText(item)) {
    return roster::ItemTextBytes(item, a, kRecordSize) ==
           roster::ItemTextBytes(item, b, kRecordSize);
  }
  return roster::ItemValue(item, a, kRecordSize) == roster::ItemValue(item, b, kRecordSize);
}

}  // namespace

void DiffWriter::CompareRecords(std::int64_t number, const unsigned char* before,
                                const unsigned char* after) {
  if (std::memcmp(before, after, kRecordSize) == 0) {
    return;
  }
  // Bytes an item line already accounts for.
  bool shown[kRecordSize] = {};
  for (const roster::Item& item : roster::Items()) {
    if (SameShown(item, before, after)) {
      continue;
    }
    const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
    const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
    for (int i = 0; i < width; ++i) {
      shown[offset + i] = true;
    }
    std::string& out = StartEntry();
    if (!json()) {
      out += "record ";
      formats::AppendNumber(out, number);
      out += ' ';
      out += item.name;
      out += ": ";
      formats::AppendShown(out, item, before);
      out += " -> ";
      formats::AppendShown(out, item, after);
      out += '\n';
    } else {
      out += "{\"record\":";
      formats::AppendNumber(out, number);
      out += ",\"item\":\"";
      out += item.name;
      out += "\",\"from\":";
      formats::AppendShown(out, item, before);
      out += ",\"to\":";
      formats::AppendShown(out, item, after);
      out += '}';
    }
  }
  for (int first = 0; first < kRecordSize; ++first) {
    if (shown[first] || before[first] == after[first]) {
      continue;
    }
    int last = first;
    while (last + 1 < kRecordSize && !shown[last + 1] && before[last + 1] != after[last + 1]) {
      ++last;
    }
    std::string& out = StartEntry();
    if (!json()) {
      out += "record " + std::to_string(number) +
             (first == last
                  ? " byte " + std::to_string(first) + " differs\n"
                  : " bytes " + std::to_string(first) + "-" + std::to_string(last) + " differ\n");
    } else {
      out += "{\"record\":" + std::to_string(number) + ",\"bytes\":[" + std::to_string(first) +
             "," + std::to_string(last) + "]}";
    }
    first = last;
  }
}

void DiffWriter::OnlyIn(std::int64_t first, std::int64_t last, const std::string& name) {
  std::string& out = StartEntry();
  if (!json()) {
    out += first == last ? "record " + std::to_string(first)
                         : "records " + std::to_string(first) + "-" + std::to_string(last);
    out += " only in " + name + "\n";
  } else {
    out += "{\"records\":[" + std::to_string(first) + "," + std::to_string(last) +
           "],\"onlyIn\":" + formats::Quoted(name) + "}";
  }
}

void DiffWriter::Partial(std::int64_t number, int length, const std::string& name) {
  std::string& out = StartEntry();
  if (!json()) {
    out += "record " + std::to_string(number) + " partial in " + name + ": " +
           std::to_string(length) + " of " + std::to_string(kRecordSize) + " bytes\n";
  } else {
    out += "{\"record\":" + std::to_string(number) + ",\"partialIn\":" + formats::Quoted(name) +
           ",\"length\":" + std::to_string(length) + "}";
  }
}

}  // namespace batch
