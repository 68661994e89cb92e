// Day numbers, Btrieve DATE/TIME forms, timestamps with the time-zone bias and
// day-fraction date/times.
#include <cmath>

#include "btrieve/btr_conversions_datetime.h"
#include "btrieve/field_types.h"
#include "tests/btrieve/conversions_support.h"

namespace korel::testing {
namespace {

constexpr double kDay = 86'400'000.0;

TEST(Calendar, EveryDayFromYear1To9999RoundTrips) {
  int32_t expectedYear = 1, expectedMonth = 1, expectedDay = 1;
  for (int32_t dayNumber = 1; dayNumber <= kLastDayNumber; ++dayNumber) {
    const auto date = DecodeDayNumber(dayNumber);
    ASSERT_TRUE(date.has_value()) << dayNumber;
    ASSERT_EQ(date->year, expectedYear) << dayNumber;
    ASSERT_EQ(date->month, expectedMonth) << dayNumber;
    ASSERT_EQ(date->day, expectedDay) << dayNumber;
    ASSERT_EQ(EncodeDayNumber(date->year, date->month, date->day), dayNumber);
    // Advance the expected date by one day.
    if (EncodeDayNumber(expectedYear, expectedMonth, expectedDay + 1)) {
      ++expectedDay;
    } else if (expectedMonth < 12) {
      ++expectedMonth;
      expectedDay = 1;
    } else {
      ++expectedYear;
      expectedMonth = expectedDay = 1;
    }
  }
  EXPECT_FALSE(DecodeDayNumber(0));
  EXPECT_FALSE(DecodeDayNumber(kLastDayNumber + 1));
}

TEST(Calendar, LeapYears) {
  EXPECT_TRUE(EncodeDayNumber(2000, 2, 29));
  EXPECT_TRUE(EncodeDayNumber(2004, 2, 29));
  EXPECT_TRUE(EncodeDayNumber(1600, 2, 29));
  EXPECT_FALSE(EncodeDayNumber(1900, 2, 29));
  EXPECT_FALSE(EncodeDayNumber(2100, 2, 29));
  EXPECT_FALSE(EncodeDayNumber(2001, 2, 29));
  EXPECT_EQ(*EncodeDayNumber(2001, 1, 1) - *EncodeDayNumber(2000, 1, 1), 366);
  EXPECT_EQ(*EncodeDayNumber(1901, 1, 1) - *EncodeDayNumber(1900, 1, 1), 365);
}

TEST(Calendar, KnownDayNumbers) {
  EXPECT_EQ(EncodeDayNumber(1, 1, 1), 1);
  EXPECT_EQ(EncodeDayNumber(1899, 12, 30), kDayNumber18991230);
  EXPECT_EQ(EncodeDayNumber(9999, 12, 31), kLastDayNumber);
  EXPECT_FALSE(EncodeDayNumber(0, 1, 1));
  EXPECT_FALSE(EncodeDayNumber(10000, 1, 1));
  EXPECT_FALSE(EncodeDayNumber(2000, 4, 31));
  EXPECT_FALSE(EncodeDayNumber(2000, 0, 1));
}

TEST(Calendar, BtrieveDateAndTimeForms) {
  EXPECT_EQ(BtrieveDateToDayNumber({30, 12, 0x6B, 0x07}), kDayNumber18991230);
  EXPECT_EQ(BtrieveDateToDayNumber({1, 0, 0xD0, 0x07}), 0) << "month 0 is no date, not an error";
  EXPECT_EQ(BtrieveDateToDayNumber({1, 1, 0, 0}), 0);
  EXPECT_EQ(DayNumberToBtrieveDate(-5), (TBtrieveDate{0, 0, 0, 0}));
  EXPECT_EQ(DayNumberToBtrieveDate(kDayNumber18991230), (TBtrieveDate{30, 12, 0x6B, 0x07}));
  EXPECT_FALSE(DayNumberToBtrieveDate(kLastDayNumber + 1));

  EXPECT_EQ(BtrieveTimeToMillis({0, 0, 60, 1}), 0) << "minute 60";
  EXPECT_EQ(BtrieveTimeToMillis({0, 60, 0, 1}), 0) << "second 60";
  EXPECT_EQ(BtrieveTimeToMillis({100, 0, 0, 1}), 0) << "hundredth 100";
  EXPECT_EQ(BtrieveTimeToMillis({1, 0, 0, 0}), 10);
  EXPECT_EQ(MillisToBtrieveTime(86'399'999), (TBtrieveTime{99, 59, 59, 23}));
  EXPECT_EQ(MillisToBtrieveTime(0), (TBtrieveTime{0, 0, 0, 0}));
}

using Timestamps = ConversionTest;

TEST_F(Timestamps, BiasShiftsStoredTimeToUniversalTime) {
  struct Case {
    int32_t bias;
    int64_t storedMillis;  // since 1 January of year 1, UTC
  };
  const double local = 2 * kDay;  // 2 January of year 1, 00:00 local
  for (const Case c : {Case{0, 86'400'000}, Case{60, 86'400'000 + 3'600'000}, Case{-120, 86'400'000 - 7'200'000}}) {
    SCOPED_TRACE(c.bias);
    SetTimeZoneBias(c.bias);
    const Bytes stored = WriteField(btrTIMESTAMP, 0, local, 8);
    int64_t ticks = 0;
    std::memcpy(&ticks, stored.data(), 8);
    EXPECT_EQ(ticks, c.storedMillis * 10'000);
    EXPECT_EQ(ReadField(btrTIMESTAMP, 0, stored, 0.0).value, Logical(local));
  }
}

TEST_F(Timestamps, RemainderOf999AndAHalfMillisecondsCarriesIntoTheNextDay) {
  const int64_t ticks = (86'400'000LL - 1) * 10'000 + 5'000;  // 23:59:59.9995 on day 1
  Bytes field(8);
  std::memcpy(field.data(), &ticks, 8);
  EXPECT_EQ(ReadField(btrTIMESTAMP, 0, field, 0.0).value, Logical(2 * kDay));
}

TEST_F(Timestamps, BeforeTheFirstDayReadsZero) {
  SetTimeZoneBias(60);
  const int64_t ticks = 600'000LL * 10'000;  // 00:10 UTC on day 1 is the day before, local time
  Bytes field(8);
  std::memcpy(field.data(), &ticks, 8);
  EXPECT_EQ(ReadField(btrTIMESTAMP, 0, field, 0.0).value, Logical(0.0));
}

TEST_F(Timestamps, WritingRoundsToWholeMillisecondsTiesToEven) {
  auto storedMillis = [](double logical) {
    const Bytes stored = WriteField(btrTIMESTAMP, 0, logical, 8);
    int64_t ticks = 0;
    std::memcpy(&ticks, stored.data(), 8);
    return ticks / 10'000 - 86'400'000;
  };
  EXPECT_EQ(storedMillis(2 * kDay + 0.5), 0);
  EXPECT_EQ(storedMillis(2 * kDay + 1.5), 2);
  EXPECT_EQ(storedMillis(2 * kDay + 2.4), 2);
}

TEST_F(Timestamps, ValueBeforeDayOneStoresAnEmptyTimestamp) {
  EXPECT_EQ(WriteField(btrTIMESTAMP, 0, 0.0, 8, 0x5A), Bytes(8, 0));
  EXPECT_EQ(WriteField(btrTIMESTAMP, 0, kDay - 1, 8, 0x5A), Bytes(8, 0));
}

TEST_F(Timestamps, FloatDateTimeRoundTripsWholeMilliseconds) {
  for (const double logical : {693594 * kDay + 1, 730179 * kDay + 45'296'789,
                               693593 * kDay + 86'399'999, 1 * kDay + 1, 3652059 * kDay + 86'399'999}) {
    SCOPED_TRACE(logical);
    const Bytes stored = WriteField(btrFLOATDATETIME, 0, logical, 8);
    EXPECT_EQ(ReadField(btrFLOATDATETIME, 0, stored, 0.0).value, Logical(logical));
  }
}

TEST_F(Timestamps, FloatDateTimeMidnightOfTheOriginIsBlank) {
  const Bytes stored = WriteField(btrFLOATDATETIME, 0, 693594 * kDay, 8);
  EXPECT_EQ(stored, Bytes(8, 0));
  EXPECT_TRUE(ReadField(btrFLOATDATETIME, 0, stored, 0.0).blank);
}

TEST(ConversionOptionDefaults, AsTheDriverExpectsBeforeConfiguration) {
  const TConversionOptions defaults;
  EXPECT_FALSE(defaults.Read);
  EXPECT_FALSE(defaults.Write);
  EXPECT_FALSE(defaults.SmallIntAsByte);
  EXPECT_TRUE(defaults.StringPaddedSpaces);
  EXPECT_FALSE(defaults.IntegersShowAsZero);
  EXPECT_TRUE(defaults.TrueRecordCount);
}

}  // namespace
}  // namespace korel::testing
