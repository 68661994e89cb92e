#include "platform/os/regional.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>

#include "platform/os/codepage.h"
#include "platform/os/registry.h"

namespace platform {
namespace {

constexpr const char* kInternationalKey = "HKEY_CURRENT_USER\\Control Panel\\International";

// The offset from UTC, in seconds east, that local time has at noon on the
// given day of the year.
std::optional<long> OffsetOn(int year, int month) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month;
  t.tm_mday = 1;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  std::time_t when = std::mktime(&t);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  std::tm local{};
  if (!::localtime_r(&when, &local)) return std::nullopt;
  return local.tm_gmtoff;
}

}  // namespace

RegionalSettings LoadRegionalSettings() {
  RegionalSettings settings;
  Registry registry = Registry::Default();
  // The store is UTF-8; the settings are used with the program's single-byte text.
  auto setting = [&registry](const char* name) -> std::optional<std::string> {
    auto text = registry.ReadString(kInternationalKey, name);
    if (!text || text->empty()) return std::nullopt;
    return Utf8ToAnsi(*text);
  };
  if (auto date = setting("sShortDate")) settings.shortDate = *date;
  if (auto time = setting("sLongTime")) settings.longTime = *time;
  if (auto decimal = setting("sDecimal")) settings.decimalSeparator = decimal->front();
  return settings;
}

TimeZoneBias ComputeTimeZoneBias() {
  ::tzset();
  TimeZoneBias bias;
  std::time_t now = std::time(nullptr);
  std::tm today{};
  if (!::localtime_r(&now, &today)) return bias;
  // Standard time is the smaller of the offsets of January and July (the
  // southern hemisphere has its summer in January).
  auto january = OffsetOn(today.tm_year + 1900, 0);
  auto july = OffsetOn(today.tm_year + 1900, 6);
  if (!january || !july) {
    bias.bias = static_cast<int>(-today.tm_gmtoff / 60);
    return bias;
  }
  long standard = *january < *july ? *january : *july;
  long daylight = *january < *july ? *july : *january;
  bias.bias = static_cast<int>(-standard / 60);
  bias.standardBias = 0;
  bias.daylightBias = static_cast<int>(-(daylight - standard) / 60);
  return bias;
}

TimeZoneBias CurrentTimeZoneBias() {
  static const TimeZoneBias atStart = ComputeTimeZoneBias();
  return atStart;
}

std::string NetworkUserName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name) {
    return found->pw_name;
  }
  for (const char* name : {"USER", "LOGNAME"}) {
    if (const char* value = std::getenv(name); value && *value) return value;
  }
  return {};
}

}  // namespace platform
