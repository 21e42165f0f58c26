// The check of new values that every batch shares (import, set, the page):
// assignments of a whole record planned as the bytes that change it, each
// value checked by the batch rule in roster/batch_rule.h.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "roster/items.h"
#include "roster/player_record.h"

namespace batch {

struct Assignment {
  const roster::Item* item = nullptr;
  std::string_view value;  // as the input spells it
};

// Checks every assignment against a whole record and puts into *writes the
// bytes that change it, each as the item's editor writes the entry. A value
// the record already shows is no change and is not checked (so that an
// exported record imports back unchanged whatever its bytes); a new value
// must pass the batch rule (roster/batch_rule.h) on the record as the whole
// row leaves it. Each refused value appends "record 3, weightPounds: 400 is
// above 355" to *errors, and then nothing goes into *writes.
void PlanRecordWrites(std::int64_t number, const unsigned char* record,
                      std::span<const Assignment> assignments,
                      std::vector<roster::FieldWrite>* writes, std::vector<std::string>* errors);

}  // namespace batch
