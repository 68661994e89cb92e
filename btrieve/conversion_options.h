#pragma once
// Process-wide settings that steer the Btrieve field conversions and the
// record count of Btrieve tables. They keep their defaults until the driver
// session overwrites them from its configuration; conversions read them at
// the moment they run. TimeZoneBias is taken once, before any table opens.
#include <cstdint>

namespace korel {

struct TConversionOptions {
  bool Read = false;                // failed read conversion clears the result instead of raising
  bool Write = false;               // failed write conversion is ignored instead of raising
  bool SmallIntAsByte = false;      // 1-byte INTEGER reads unsigned (fldUINT16)
  bool StringPaddedSpaces = true;   // STRING writes pad with blanks (else NUL bytes)
  bool IntegersShowAsZero = false;  // INTEGER/AUTOINCREMENT 0 reads as 0 rather than blank
  bool TrueRecordCount = true;      // count by walking while a range or filter is active
};

// The one set of options of the process. The driver session assigns to it;
// everything else reads it.
TConversionOptions& ConversionOptions();

// Minutes to add to local time to get UTC (operating-system bias plus its
// daylight bias), taken from the C library the first time it is asked for
// and used all year round. Tests and the driver may set it explicitly.
int32_t TimeZoneBias();
void SetTimeZoneBias(int32_t minutes);

}  // namespace korel
