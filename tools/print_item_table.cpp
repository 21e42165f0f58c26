// Prints what the manual pages and the shell completion say about the 47
// items, from the item table itself, so that neither can drift from it:
//   print_item_table tool     scdoc table: what halvorsquint-roster takes
//   print_item_table editor   scdoc table: what the editor's prompts take
//   print_item_table bash     the completion's local variables: item names,
//                             words of each code
// The build runs it.

#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "roster/batch_rule.h"
#include "roster/items.h"

namespace {

using roster::Item;
using roster::ItemKind;

std::string Words(const Item& item, std::string_view separator) {
  std::string words;
  for (std::size_t code = 0; code < item.words.size(); ++code) {
    words += code == 0 ? "" : std::string(separator);
    words += item.words[code];
  }
  return words;
}

std::string ByteRange(const Item& item) {
  const int offset = roster::IsText(item) ? item.text.offset : item.field.offset;
  const int width = roster::IsText(item) ? item.text.capacity : item.field.width;
  return width == 1 ? std::to_string(offset)
                    : std::to_string(offset) + "-" + std::to_string(offset + width - 1);
}

// What the tool's import and set accept: the batch rule.
std::string ToolValues(const Item& item) {
  if (roster::IsText(item)) {
    return "text, " + roster::BatchRuleText(item);
  }
  std::string values = roster::BatchRuleText(item);
  if (item.kind == ItemKind::kCode) {
    values += ": " + Words(item, ", ");
  } else if (item.kind == ItemKind::kHeight) {
    values += " inches";
  } else if (item.kind == ItemKind::kWeight) {
    values += " pounds";
  }
  return values;
}

// What the editor's prompt takes: upper limits only, the low bits stored.
std::string EditorEntry(const Item& item) {
  if (roster::IsText(item)) {
    return "a line, cut to " + std::to_string(item.longest) + " characters";
  }
  if (!item.rule.limited) {
    return "any number";
  }
  const int shown = item.kind == ItemKind::kWeight ? 100 : 0;
  std::string entry = "at most ";
  if (item.rule.per != 0) {
    entry += (item.rule.maximum == 1 ? "" : std::to_string(item.rule.maximum) + " times ") +
             std::string(roster::FindItem(item.rule.per)->label);
  } else {
    entry += std::to_string(item.rule.maximum + shown);
  }
  if (item.kind == ItemKind::kCode) {
    entry += ": " + Words(item, ", ");
  } else if (item.kind == ItemKind::kHeight) {
    entry = "feet, then inches; " + entry + " inches in all";
  }
  return entry;
}

// A borderless scdoc table: a row of headings in bold, then a row per item
// with its number and the other cells.
void PrintTable(std::initializer_list<const char*> headings,
                std::string (*cell)(const Item&, int column)) {
  const char* opening = "|";
  for (const char* heading : headings) {
    // The last column takes the width that is left.
    const char alignment = heading == *std::prev(headings.end()) ? '<' : '[';
    std::printf("%s%c *%s*\n", opening, alignment, heading);
    opening = ":";
  }
  for (const Item& item : roster::Items()) {
    std::printf("|  %d\n", item.number);
    for (int column = 1; column < static_cast<int>(headings.size()); ++column) {
      std::printf(":  %s\n", cell(item, column).c_str());
    }
  }
}

std::string ToolCell(const Item& item, int column) {
  switch (column) {
    case 1:
      return item.name;
    case 2:
      return ByteRange(item);
    default:
      return ToolValues(item);
  }
}

std::string EditorCell(const Item& item, int column) {
  return column == 1 ? item.label : EditorEntry(item);
}

void PrintBash() {
  std::string names;
  for (const Item& item : roster::Items()) {
    names += names.empty() ? "" : " ";
    names += item.name;
  }
  std::printf("local items='%s'\n", names.c_str());
  for (const Item& item : roster::Items()) {
    if (item.kind == ItemKind::kCode) {
      std::printf("  local codes_%s='%s'\n", item.name, Words(item, " ").c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view form = argc == 2 ? argv[1] : "";
  if (form == "tool") {
    PrintTable({"item", "name", "bytes", "values"}, ToolCell);
  } else if (form == "editor") {
    PrintTable({"item", "label", "entry"}, EditorCell);
  } else if (form == "bash") {
    PrintBash();
  } else {
    std::fputs("usage: print_item_table tool|editor|bash\n", stderr);
    return 2;
  }
  return 0;
}
