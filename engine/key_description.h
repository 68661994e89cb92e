#pragma once
// The key of a cursor's current index, filled by the driver when an index
// becomes current, and the range limits that restrict a cursor to a key range.
#include <array>
#include <cstdint>
#include <vector>

namespace korel {

inline constexpr std::size_t kMaxKeyFields = 64;
inline constexpr std::size_t kMaxKeySize = 256;

// One key field of the current index. With the override flag set,
// comparisons use the segment's length and type instead of the field's
// local size and local type.
struct TKeySegment {
  std::uint8_t descending = 0;
  std::uint16_t length = 0;
  std::uint16_t type = 0;
  std::uint16_t override = 0;
};

struct TKeyDescription {
  std::uint16_t fieldCount = 0;  // number of key fields
  std::uint16_t keyLength = 0;   // key length in bytes
  std::array<std::uint16_t, kMaxKeyFields> fieldNumbers{};  // in key order
  std::array<TKeySegment, kMaxKeyFields> segments{};
  std::uint16_t caseInsensitive = 0;

  void Clear() noexcept { *this = TKeyDescription{}; }
};

// Search codes between the cursor and a driver's keyed seek.
inline constexpr std::uint16_t kSearchEqual = 0;
inline constexpr std::uint16_t kSearchGreaterOrEqual = 1;
inline constexpr std::uint16_t kSearchGreater = 2;
inline constexpr std::uint16_t kSearchLess = 3;
inline constexpr std::uint16_t kSearchLessOrEqual = 4;

// Search conditions as callers of the call layer number them.
inline constexpr std::uint16_t keySEARCHEQ = 0;
inline constexpr std::uint16_t keySEARCHGT = 1;
inline constexpr std::uint16_t keySEARCHGEQ = 2;
inline constexpr std::uint16_t keySEARCHLT = 3;
inline constexpr std::uint16_t keySEARCHLEQ = 4;

// One end of a key range.
struct TRangeLimit {
  bool keyItself = false;        // given as a key buffer (true) or a record buffer
  bool active = false;           // a limit value was given
  std::uint16_t fieldCount = 0;  // key fields the limit covers, 0 = all
  std::uint16_t keyLength = 0;   // partial length of the last field, 0 = whole field
  bool inclusive = false;        // records equal to the limit belong to the range
  bool unbounded = false;        // field count and key length were both 0
  std::array<std::uint8_t, kMaxKeySize> keyCopy{};
  // A private copy of a limit given as a record buffer, so that seeking to
  // the limit never reads a caller's buffer after SetRange returned.
  std::vector<std::uint8_t> recordCopy;

  // What a keyed seek to this limit is given: the key copy or the record copy.
  const std::uint8_t* Value() const noexcept { return keyItself ? keyCopy.data() : recordCopy.data(); }
  void Clear() noexcept { *this = TRangeLimit{}; }
};

}  // namespace korel
