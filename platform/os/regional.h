#pragma once
// Regional settings from the registry store
// (HKEY_CURRENT_USER\Control Panel\International: sShortDate, sLongTime, sDecimal),
// the time-zone bias and the user's name.
#include <string>

namespace platform {

struct RegionalSettings {
  std::string shortDate = "M/d/yyyy";
  std::string longTime = "h:mm:ss AMPM";
  char decimalSeparator = '.';
};

// Values that are missing or empty keep the defaults; a value of the wrong
// type or a malformed store throws RegistryError. The texts are turned from the
// store's UTF-8 into the program's character set.
RegionalSettings LoadRegionalSettings();

// Minutes to add to local time to get UTC (west of Greenwich is positive),
// standard and daylight, read from the C library at start.
struct TimeZoneBias {
  int bias = 0;
  int standardBias = 0;
  int daylightBias = 0;
};
TimeZoneBias CurrentTimeZoneBias();
// The same, computed now from the C library's current time-zone setting (TZ).
TimeZoneBias ComputeTimeZoneBias();

// The login name of the process's user ($USER, then $LOGNAME when the user
// database has no entry; "" when nothing names the user).
std::string NetworkUserName();

}  // namespace platform
