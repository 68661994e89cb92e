#include "btrieve/btr_conversions_datetime.h"

#include "btrieve/btr_conversion_errors.h"

namespace korel {

namespace {

constexpr int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Days from 1 January of year 1 to 1 January of the given year.
int32_t DaysBeforeYear(int32_t year) {
  const int32_t y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400;
}

}  // namespace

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::optional<int32_t> EncodeDayNumber(int32_t year, int32_t month, int32_t day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return std::nullopt;
  const auto& table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
  if (day > table[month] - table[month - 1]) return std::nullopt;
  return DaysBeforeYear(year) + table[month - 1] + day;
}

std::optional<TCivilDate> DecodeDayNumber(int32_t dayNumber) {
  if (dayNumber < 1 || dayNumber > kLastDayNumber) return std::nullopt;
  // Estimate the year from the mean Gregorian year, then correct it.
  int32_t year = static_cast<int32_t>(static_cast<int64_t>(dayNumber) * 400 / 146'097) + 1;
  while (year > 1 && DaysBeforeYear(year) >= dayNumber) --year;
  while (DaysBeforeYear(year + 1) < dayNumber) ++year;
  const int32_t dayOfYear = dayNumber - DaysBeforeYear(year);  // 1-based
  const auto& table = kDaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
  int32_t month = 1;
  while (table[month] < dayOfYear) ++month;
  return TCivilDate{year, month, dayOfYear - table[month - 1]};
}

int32_t BtrieveDateToDayNumber(const TBtrieveDate& date) {
  const int32_t day = date[0];
  const int32_t month = date[1];
  const int32_t year = date[2] | (date[3] << 8);
  if (day == 0 || month == 0 || year == 0) return 0;
  const auto dayNumber = EncodeDayNumber(year, month, day);
  if (!dayNumber) throw EConvertError("Invalid argument to date encode");
  return *dayNumber;
}

std::optional<TBtrieveDate> DayNumberToBtrieveDate(int32_t dayNumber) {
  if (dayNumber <= 0) return TBtrieveDate{0, 0, 0, 0};
  const auto date = DecodeDayNumber(dayNumber);
  if (!date) return std::nullopt;
  return TBtrieveDate{static_cast<uint8_t>(date->day), static_cast<uint8_t>(date->month),
                      static_cast<uint8_t>(date->year & 0xFF), static_cast<uint8_t>(date->year >> 8)};
}

int32_t BtrieveTimeToMillis(const TBtrieveTime& time) {
  const int32_t hundredths = time[0];
  const int32_t seconds = time[1];
  const int32_t minutes = time[2];
  const int32_t hours = time[3];
  if (hours >= 24 || minutes >= 60 || seconds >= 60 || hundredths >= 100) return 0;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + hundredths * 10;
}

std::optional<TBtrieveTime> MillisToBtrieveTime(int32_t millis) {
  if (millis < 0 || millis >= kMillisPerDay) return std::nullopt;
  const int32_t hours = millis / 3'600'000;
  const int32_t minutes = millis / 60'000 % 60;
  const int32_t seconds = millis / 1000 % 60;
  const int32_t hundredths = millis % 1000 / 10;
  return TBtrieveTime{static_cast<uint8_t>(hundredths), static_cast<uint8_t>(seconds),
                      static_cast<uint8_t>(minutes), static_cast<uint8_t>(hours)};
}

}  // namespace korel
