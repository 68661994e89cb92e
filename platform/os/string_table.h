#pragma once
// The program's string table: texts by numeric identifier.
//   5000 + status   Btrieve status texts (negative statuses included: 5000 - 108 ...)
//   14000 .. 14470  engine error names (the part after "DBIERR_")
//   other ranges    component messages, added by the layers that own them
#include <string>

namespace platform {

// The text of the identifier, or "" when the table has none.
std::string LoadStr(int id);
// True when the table has an entry for the identifier.
bool HasStr(int id);

}  // namespace platform
