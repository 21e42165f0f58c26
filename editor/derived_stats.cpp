/*
 * Gives a value-initialized result for any player; the record is not read.
 */
#include "editor/derived_stats.h"

namespace editor {

DerivedStats ComputeDerivedStats(const roster::PlayerRecord&) {
  return {};
}

}  // namespace editor
