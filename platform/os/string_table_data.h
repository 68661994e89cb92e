#pragma once
// The generated string table: entries sorted by identifier, texts in the
// program's character set.
#include <cstddef>

namespace platform {

struct StringTableEntry {
  int id;
  const char* text;
  size_t length;
};

extern const StringTableEntry kStringTable[];
extern const size_t kStringTableSize;

}  // namespace platform
