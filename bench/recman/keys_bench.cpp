// Key comparison cost per key shape (the B+tree's inner loop).
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/recman/keys.h"

namespace {

using recman::KeyDef;
using recman::KeySegment;

KeySegment Seg(uint8_t type, uint16_t length, uint16_t flags = 0) {
  KeySegment s;
  s.length = length;
  s.flags = static_cast<uint16_t>(flags | recman::kKeyExtendedType);
  s.type = type;
  return s;
}

KeyDef Key(std::vector<KeySegment> segments) {
  KeyDef k;
  k.segments = std::move(segments);
  k.Finish();
  return k;
}

// Random values of the key's length; strings share a long common prefix so
// that the comparison walks most of the bytes.
std::vector<std::vector<uint8_t>> Values(const KeyDef& key, bool textual) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> v(1024, std::vector<uint8_t>(key.totalLength()));
  for (auto& x : v) {
    for (size_t i = 0; i < x.size(); ++i) {
      x[i] = textual ? static_cast<uint8_t>(i + 5 < x.size() ? 'A' + i % 26 : 'a' + rng() % 26)
                     : static_cast<uint8_t>(rng());
    }
  }
  return v;
}

void Run(benchmark::State& state, const KeyDef& key, bool textual) {
  const auto values = Values(key, textual);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(recman::CompareKeys(key, values[i & 1023], values[(i * 7 + 3) & 1023]));
    ++i;
  }
}

void BM_Integer4(benchmark::State& s) { Run(s, Key({Seg(recman::kTypeInteger, 4)}), false); }
void BM_String20(benchmark::State& s) { Run(s, Key({Seg(recman::kTypeString, 20)}), true); }
void BM_String20CaseInsensitive(benchmark::State& s) {
  Run(s, Key({Seg(recman::kTypeString, 20, recman::kKeyCaseInsensitive)}), true);
}
void BM_Zstring20(benchmark::State& s) { Run(s, Key({Seg(recman::kTypeZstring, 20)}), true); }
void BM_Decimal8(benchmark::State& s) { Run(s, Key({Seg(recman::kTypeDecimal, 8)}), false); }
void BM_StringIntegerDate(benchmark::State& s) {
  Run(s,
      Key({Seg(recman::kTypeString, 10, recman::kKeySegmented), Seg(recman::kTypeInteger, 4, recman::kKeySegmented),
           Seg(recman::kTypeDate, 4)}),
      true);
}

BENCHMARK(BM_Integer4);
BENCHMARK(BM_String20);
BENCHMARK(BM_String20CaseInsensitive);
BENCHMARK(BM_Zstring20);
BENCHMARK(BM_Decimal8);
BENCHMARK(BM_StringIntegerDate);

}  // namespace

BENCHMARK_MAIN();
