#pragma once
// Packed records of sessions and databases, and the small text helpers the
// session, database and their list cursors share.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "engine/engine_records.h"

namespace korel {

#pragma pack(push, 1)

// Database description, 357 bytes.
struct DBDesc {
  char name[kNameSize];          // database or alias name
  char text[kNameSize];          // description text
  char physicalName[kPathSize];  // the database directory
  char databaseType[kNameSize];
};

// Session information, 562 bytes.
struct SESInfo {
  std::uint16_t sessionNumber;
  char name[kNameSize];
  std::uint16_t databaseCount;
  std::uint16_t cursorCount;
  std::int16_t lockWait;
  char networkDirectory[kPathSize];
  char privateDirectory[kPathSize];
};

// Transaction information, 10 bytes.
struct XInfo {
  std::uint32_t state;           // 1 = active
  std::uint32_t isolationLevel;
  std::uint16_t nesting;
};

#pragma pack(pop)

static_assert(sizeof(DBDesc) == 357);
static_assert(offsetof(DBDesc, text) == 32);
static_assert(offsetof(DBDesc, physicalName) == 64);
static_assert(offsetof(DBDesc, databaseType) == 325);

static_assert(sizeof(SESInfo) == 562);
static_assert(offsetof(SESInfo, name) == 2);
static_assert(offsetof(SESInfo, databaseCount) == 34);
static_assert(offsetof(SESInfo, cursorCount) == 36);
static_assert(offsetof(SESInfo, lockWait) == 38);
static_assert(offsetof(SESInfo, networkDirectory) == 40);
static_assert(offsetof(SESInfo, privateDirectory) == 301);

static_assert(sizeof(XInfo) == 10);
static_assert(offsetof(XInfo, isolationLevel) == 4);
static_assert(offsetof(XInfo, nesting) == 8);

inline constexpr std::uint32_t xsACTIVE = 1;

// Copies at most max characters (and never more than the array holds less
// its terminating zero) and zero-fills the rest.
template <std::size_t N>
void CopyText(char (&destination)[N], std::string_view text, std::size_t max = N - 1) {
  const std::size_t n = std::min({text.size(), max, N - 1});
  std::memset(destination, 0, N);
  std::memcpy(destination, text.data(), n);
}

// The zero-terminated text of a fixed-size array (never reads past its end).
template <std::size_t N>
std::string TextOf(const char (&source)[N]) {
  return std::string(source, strnlen(source, N));
}

// A database or alias name that names a folder instead: it contains ':', '\'
// or '/', or a '.'.
bool LooksLikePath(std::string_view name);

// Optional parameters: descriptors (only name, offset and length are used)
// over one value buffer; parameter k's value is the zero-terminated text at
// its descriptor's offset, its length counting the terminating zero.
struct TParamList {
  std::span<const FLDDesc> descriptors;
  std::span<const char> values;

  std::size_t Count() const noexcept { return descriptors.size(); }
  std::string Name(std::size_t k) const { return TextOf(descriptors[k].name); }
  // The value's text, cut at its terminating zero and at the buffer's end;
  // "" when the descriptor points outside the buffer.
  std::string Value(std::size_t k) const;
};

}  // namespace korel
