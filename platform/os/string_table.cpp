#include "platform/os/string_table.h"

#include <algorithm>

#include "platform/os/string_table_data.h"

namespace platform {
namespace {

const StringTableEntry* FindEntry(int id) {
  const StringTableEntry* end = kStringTable + kStringTableSize;
  const StringTableEntry* it =
      std::lower_bound(kStringTable, end, id, [](const StringTableEntry& e, int value) { return e.id < value; });
  return it != end && it->id == id ? it : nullptr;
}

}  // namespace

std::string LoadStr(int id) {
  const StringTableEntry* entry = FindEntry(id);
  return entry ? std::string(entry->text, entry->length) : std::string();
}

bool HasStr(int id) { return FindEntry(id) != nullptr; }

}  // namespace platform
