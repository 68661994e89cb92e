#pragma once
// Calendar arithmetic on day numbers (1 January of year 1 is day 1, proleptic
// Gregorian calendar) and the Btrieve DATE and TIME field forms.
//   DATE: day (byte), month (byte), year (16-bit little-endian)
//   TIME: hundredths, seconds, minutes, hours (one byte each)
#include <array>
#include <cstdint>
#include <optional>

namespace korel {

using TBtrieveDate = std::array<uint8_t, 4>;
using TBtrieveTime = std::array<uint8_t, 4>;

inline constexpr int32_t kMillisPerDay = 86'400'000;
// Day number of 30 December 1899, the origin of day-fraction date/times.
inline constexpr int32_t kDayNumber18991230 = 693'594;
// Day number of 31 December 9999, the last day a date may encode.
inline constexpr int32_t kLastDayNumber = 3'652'059;

struct TCivilDate {
  int32_t year;
  int32_t month;
  int32_t day;
};

bool IsLeapYear(int32_t year);
// Day number of a date of the years 1 to 9999; nullopt when it is no date.
std::optional<int32_t> EncodeDayNumber(int32_t year, int32_t month, int32_t day);
// Date of a day number from 1 to kLastDayNumber; nullopt outside.
std::optional<TCivilDate> DecodeDayNumber(int32_t dayNumber);

// Day number of a Btrieve DATE; 0 when day, month or year is 0. A combination
// that forms no date raises EConvertError("Invalid argument to date encode").
int32_t BtrieveDateToDayNumber(const TBtrieveDate& date);
// Btrieve DATE of a day number; four zero bytes for a day number of 0 or less.
// A day number past 31 December 9999 has no Btrieve DATE: nullopt.
std::optional<TBtrieveDate> DayNumberToBtrieveDate(int32_t dayNumber);

// Milliseconds since midnight of a Btrieve TIME; 0 (midnight) when a part is
// out of range.
int32_t BtrieveTimeToMillis(const TBtrieveTime& time);
// Btrieve TIME of milliseconds since midnight (hundredths truncated);
// nullopt outside 0 .. 86,399,999.
std::optional<TBtrieveTime> MillisToBtrieveTime(int32_t millis);

}  // namespace korel
