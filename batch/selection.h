// What set reads besides the record number: the conditions of --where that
// choose records ("position=C", "speed<50"), and assignments that may be
// relative to the value a record holds ("stamina+=5", "rebounding-=3").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "roster/items.h"

namespace batch {

// kContains: a text item's text holds the text, letters A to Z in either case.
enum class Comparison {
  kEqual,
  kNotEqual,
  kLess,
  kLessOrEqual,
  kGreater,
  kGreaterOrEqual,
  kContains
};

// One condition: an item, how it compares, and with what. A numeric item
// compares the value the sheet shows (the weight in pounds); a text item
// compares its text: equal, not equal, or contains (~).
struct Condition {
  const roster::Item* item = nullptr;
  Comparison comparison = Comparison::kEqual;
  long long number = 0;  // numeric items, a code's word read as its number
  std::string text;      // text items, as UTF-8
};

// Reads NAME=VALUE, NAME!=VALUE, NAME<VALUE, NAME<=VALUE, NAME>VALUE,
// NAME>=VALUE or, for a text, NAME~VALUE; the name as set takes it (the item table's name or
// number), a code also as its word (position=C). Nothing, and *error saying why, for anything else.
std::optional<Condition> ParseCondition(std::string_view text, std::string* error);

// Whether a whole record meets the condition.
bool ConditionHolds(const Condition& condition, const unsigned char* record);

// One assignment of set: NAME=VALUE stores VALUE; NAME+=N and NAME-=N, for
// numeric items, store the record's value plus or minus N.
struct SetAssignment {
  const roster::Item* item = nullptr;
  int sign = 0;  // 0: value as given; +1 or -1: relative by amount
  std::string_view value;
  long long amount = 0;
};

// Reads one assignment; nothing, and *error saying why, when it is none.
std::optional<SetAssignment> ParseSetAssignment(std::string_view text, std::string* error);

// The value the assignment gives a whole record, as import would read it
// from a cell: VALUE itself, or the record's value plus or minus N in
// decimal (which the batch rule then checks like any other).
std::string AssignedValue(const SetAssignment& assignment, const unsigned char* record);

}  // namespace batch
