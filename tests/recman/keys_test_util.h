#pragma once
// Builders for key definitions and stored values used by the key tests.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/recman/keys.h"

namespace recman::test {

using Bytes = std::vector<uint8_t>;

inline KeySegment Segment(uint8_t type, uint16_t length, uint16_t flags = 0, uint16_t position = 1) {
  KeySegment s;
  s.position = position;
  s.length = length;
  s.flags = static_cast<uint16_t>(flags | kKeyExtendedType);
  s.type = type;
  return s;
}

inline KeyDef Key(std::vector<KeySegment> segments) {
  KeyDef k;
  k.segments = std::move(segments);
  k.Finish();
  return k;
}

inline Bytes LE(uint64_t v, size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i, v >>= 8) b[i] = static_cast<uint8_t>(v);
  return b;
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes F32(float f) { return LE(std::bit_cast<uint32_t>(f), 4); }
inline Bytes F64(double d) { return LE(std::bit_cast<uint64_t>(d), 8); }

inline Bytes Cat(const Bytes& a, const Bytes& b) {
  Bytes r = a;
  r.insert(r.end(), b.begin(), b.end());
  return r;
}

}  // namespace recman::test
