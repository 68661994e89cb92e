#pragma once
// Generated rows: for one of the six tables, the values of every field name
// of its old and new layout, drawn from a seeded generator so that the same
// seed always gives the same rows.
#include <cstdint>
#include <map>
#include <string>

#include "tools/samplegen/value.h"

namespace samplegen {

// splitmix64: small, fast and the same on every platform.
class Rng {
public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  uint64_t Below(uint64_t n) { return n ? Next() % n : 0; }        // 0 .. n-1
  int64_t Between(int64_t lo, int64_t hi) { return lo + static_cast<int64_t>(Below(static_cast<uint64_t>(hi - lo + 1))); }
  bool Percent(unsigned p) { return Below(100) < p; }

private:
  uint64_t state_;
};

using Row = std::map<std::string, Value>;

// Row `index` (0-based) of the table `base`. Every 23 rows four carry edge
// values in the fields outside unique keys: all blank, all zero or empty,
// the types' maximum, and their negative extreme.
Row MakeRow(const std::string& base, uint64_t index, Rng& rng);

// How many rows a table gets for a requested count: the parameter tables
// stay small (letparam 1, synparam 3 at most), the others get them all.
uint64_t RowCount(const std::string& base, uint64_t requested);

// A seed of its own for each table, folder and purpose.
uint64_t TableSeed(uint64_t seed, const std::string& base, uint64_t stream);

}  // namespace samplegen
