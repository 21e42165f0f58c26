// items: the table of the 47 items as the tool reads and writes them, for
// people or, as JSON, for programs.

#include "roster/items.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cli/command_support.h"
#include "cli/commands.h"
#include "formats/output.h"
#include "formats/text_form.h"
#include "roster/batch_rule.h"

namespace cli {
namespace {

using roster::Item;
using roster::ItemKind;

// Writes the item table either as aligned text columns or as a JSON array, one row or object for
// each item of roster::Items(). RunItems chooses the writer, which appends to the text of one
// Output, and FinishOutput then decides the exit status. Both writers take the kind from KindName
// and the accepted values from roster::BatchRuleText, so the two formats agree on them.
const char* KindName(const Item& item) {
  switch (item.kind) {
    case ItemKind::kPaddedText:
    case ItemKind::kTerminatedText:
      return "text";
    case ItemKind::kHeight:
      return "inches";
    case ItemKind::kWeight:
      return "pounds";
    case ItemKind::kCode:
      return "code";
    case ItemKind::kByte:
    case ItemKind::kWord:
      break;
  }
  return "number";
}

// The columns of the text table: a code's words follow what it accepts, so
// that the rows fit the terminal.
std::array<std::string, 5> Cells(const Item& item) {
  std::string accepts = roster::BatchRuleText(item);
  for (const char* word : item.words) {
    // Compares pointers, not spellings: the first word is set off from the rule by a colon, the
    // later ones by commas.
    accepts += word == item.words.front() ? ": " : ", ";
    accepts += word;
  }
  return {std::to_string(item.number), item.name, KindName(item), item.label, accepts};
}

void AppendText(std::string& out) {
  std::vector<std::array<std::string, 5>> rows{{"item", "name", "kind", "label", "accepts"}};
  for (const Item& item : roster::Items()) {
    rows.push_back(Cells(item));
  }
  std::array<std::size_t, 5> widths{};
  // The widths must be known before the first row goes out, so all rows, the heading included, are
  // collected and measured first.
  for (const auto& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      widths[i] = std::max(widths[i], row[i].size());
    }
  }
  for (const auto& row : rows) {
    // The last column gets no padding, so lines have no trailing blanks. In a column 6 wide, a
    // cell of 4 characters is followed by 2 + 2 blanks.
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
      out += row[i];
      out.append(widths[i] - row[i].size() + 2, ' ');
    }
    out += row.back() + "\n";
  }
}

void AppendJson(std::string& out) {
  out += "[\n";
  for (const Item& item : roster::Items()) {
    out += "{\"number\":";
    formats::AppendNumber(out, item.number);
    const std::string cells[] = {item.name, KindName(item), roster::BatchRuleText(item),
                                 item.label};
    const char* const keys[] = {"name", "kind", "accepts", "label"};
    for (std::size_t i = 0; i < std::size(keys); ++i) {
      out += ",\"";
      out += keys[i];
      out += "\":";
      formats::AppendJsonString(out, cells[i]);
    }
    out += ",\"words\":[";
    for (const char* word : item.words) {
      out += word == item.words.front() ? "" : ",";
      formats::AppendJsonString(out, word);
    }
    out += item.number == roster::kItemCount ? "]}\n" : "]},\n";
  }
  out += "]\n";
}

}  // namespace

int RunItems(ItemsFormat format, const Streams& streams) {
  formats::Output output(streams.out, "standard output");
  if (format == ItemsFormat::kJson) {
    AppendJson(output.text());
  } else {
    AppendText(output.text());
  }
  return FinishOutput(output, streams) ? kDone : kNotDone;
}

}  // namespace cli
