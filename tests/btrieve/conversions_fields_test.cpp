// Stored bytes of each Btrieve type against the logical value they read as,
// and the bytes the write direction gives back.
#include <bit>
#include <limits>

#include "btrieve/field_types.h"
#include "tests/btrieve/conversions_support.h"

namespace korel::testing {
namespace {

enum class Direction { Both, ReadOnly, WriteOnly };

struct FieldCase {
  const char* name;
  uint16_t type;
  uint16_t decimals;
  Bytes stored;
  Logical logical;
  Direction direction = Direction::Both;
};

template <class T>
Bytes LE(T value) {
  Bytes out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

Bytes Extended(long double value) {
  Bytes out(10);
  std::memcpy(out.data(), &value, 10);
  return out;
}

constexpr double kDay = 86'400'000.0;

std::vector<FieldCase> FieldCases() {
  using D = Direction;
  return {
      // STRING: blank-padded on write, trailing blanks cut on read, leading kept.
      {"StringTrailingBlanks", btrSTRING, 0, Text("AB  "), std::string("AB")},
      {"StringLeadingBlanks", btrSTRING, 0, Text("  AB"), std::string("  AB")},
      {"StringFull", btrSTRING, 0, Text("ABCD"), std::string("ABCD")},
      {"StringInnerBlankNulPadded", btrSTRING, 0, B({'A', ' ', 'B', 0, 'x'}), std::string("A B"), D::ReadOnly},
      {"StringAllBlanks", btrSTRING, 0, Text("   "), std::string(""), D::ReadOnly},
      // INTEGER of every width, limits and sign extension.
      {"Int8Minus1", btrINTEGER, 0, B({0xFF}), int16_t{-1}},
      {"Int8Max", btrINTEGER, 0, B({0x7F}), int16_t{127}},
      {"Int8Min", btrINTEGER, 0, B({0x80}), int16_t{-128}},
      {"Int16Min", btrINTEGER, 0, B({0x00, 0x80}), int16_t{-32768}},
      {"Int16Max", btrINTEGER, 0, B({0xFF, 0x7F}), int16_t{32767}},
      {"Int32Min", btrINTEGER, 0, LE(std::numeric_limits<int32_t>::min()), std::numeric_limits<int32_t>::min()},
      {"Int32Max", btrINTEGER, 0, LE(std::numeric_limits<int32_t>::max()), std::numeric_limits<int32_t>::max()},
      {"Int64Min", btrINTEGER, 0, LE(std::numeric_limits<int64_t>::min()), std::numeric_limits<int64_t>::min()},
      {"Int64Max", btrINTEGER, 0, LE(std::numeric_limits<int64_t>::max()), std::numeric_limits<int64_t>::max()},
      {"AutoInc8", btrAUTOINCREMENT, 0, B({0xFE}), int16_t{-2}},
      {"AutoInc16", btrAUTOINCREMENT, 0, B({0x34, 0x12}), int16_t{0x1234}},
      {"AutoInc32", btrAUTOINCREMENT, 0, LE(int32_t{-7}), int32_t{-7}},
      {"AutoInc64", btrAUTOINCREMENT, 0, LE(int64_t{1} << 40), int64_t{1} << 40},
      {"AutoInc6", btrAUTOINCREMENT, 0, B({1, 2, 3, 4, 5, 6}), Raw{B({1, 2, 3, 4, 5, 6})}},
      // FLOAT: single, double, extended.
      {"Single", btrFLOAT, 0, LE(1.0f), 1.0},
      {"SingleNegative", btrFLOAT, 0, LE(-0.25f), -0.25},
      {"SingleRoundedTo7Digits", btrFLOAT, 0, LE(123456800.0f), 123456789.0, D::WriteOnly},
      {"Double", btrFLOAT, 0, LE(0.1), 0.1},
      {"DoubleMax", btrFLOAT, 0, LE(std::numeric_limits<double>::max()), std::numeric_limits<double>::max()},
      {"Extended", btrFLOAT, 0, Extended(1.5L), 1.5},
      {"ExtendedNegative", btrFLOAT, 0, Extended(-1234.0625L), -1234.0625},
      {"ExtendedTo15Digits", btrFLOAT, 0, Extended(1.0L / 3.0L), 0.333333333333333, D::ReadOnly},
      // DATE: day 1, the 1899 origin, leap day, last day, day 0.
      {"DateDayOne", btrDATE, 0, B({1, 1, 1, 0}), int32_t{1}},
      {"Date18991230", btrDATE, 0, B({30, 12, 0x6B, 0x07}), int32_t{693594}},
      {"DateLeapDay2000", btrDATE, 0, B({29, 2, 0xD0, 0x07}), int32_t{730179}},
      {"DateAfterFebruary1900", btrDATE, 0, B({1, 3, 0x6C, 0x07}), int32_t{693655}},  // 1900 is no leap year
      {"DateAfterFebruary2100", btrDATE, 0, B({1, 3, 0x34, 0x08}), int32_t{766704}},
      {"DateLastDay", btrDATE, 0, B({31, 12, 0x0F, 0x27}), int32_t{3652059}},
      {"DateDayZeroReadsZero", btrDATE, 0, B({0, 5, 0xD0, 0x07}), int32_t{0}, D::ReadOnly},
      {"DateZeroWritesZeros", btrDATE, 0, B({0, 0, 0, 0}), int32_t{0}, D::WriteOnly},
      // TIME: hundredths truncated on write, out-of-range parts read as midnight.
      {"TimeHundredthsTruncated", btrTIME, 0, B({0x4E, 0x38, 0x22, 0x0C}), int32_t{45296789}, D::WriteOnly},
      {"TimeRead", btrTIME, 0, B({0x4E, 0x38, 0x22, 0x0C}), int32_t{45296780}},
      {"TimeLastHundredth", btrTIME, 0, B({99, 59, 59, 23}), int32_t{86399990}},
      {"TimeHour25", btrTIME, 0, B({0, 0, 0, 25}), int32_t{0}, D::ReadOnly},
      {"TimeMidnightWritesZeros", btrTIME, 0, B({0, 0, 0, 0}), int32_t{0}, D::WriteOnly},
      // DECIMAL and MONEY: packed digits, sign nibble.
      {"DecimalPositive", btrDECIMAL, 1, B({0x12, 0x34, 0x5F}), 1234.5},
      {"DecimalNegative", btrDECIMAL, 1, B({0x12, 0x34, 0x5D}), -1234.5},
      {"DecimalSignCIsPositive", btrDECIMAL, 1, B({0x12, 0x34, 0x5C}), 1234.5, D::ReadOnly},
      {"DecimalMax", btrDECIMAL, 0, B({0x99, 0x99, 0x9F}), 99999.0},
      {"DecimalRoundedToDecimals", btrDECIMAL, 2, B({0x00, 0x12, 0x4F}), 1.2351, D::WriteOnly},
      {"DecimalMoreDecimalsThanDigits", btrDECIMAL, 4, B({0x01, 0x2F}), 0.0012, D::ReadOnly},
      {"MoneyIgnoresDecimals", btrMONEY, 0, B({0x01, 0x23, 0x45, 0x0F}), 1234.5},
      {"MoneyNegative", btrMONEY, 5, B({0x00, 0x00, 0x01, 0x5D}), -0.15},
      // LOGICAL: any non-zero byte is true, true stores 1.
      {"Logical2True", btrLOGICAL, 0, B({1, 0}), int16_t{-1}},
      {"Logical2False", btrLOGICAL, 0, B({0, 0}), int16_t{0}},
      {"Logical1True", btrLOGICAL, 0, B({1}), int16_t{-1}},
      {"Logical4True", btrLOGICAL, 0, B({1, 0, 0, 0}), int16_t{-1}},
      {"LogicalHighByteTrue", btrLOGICAL, 0, B({0, 0, 0x80, 0}), int16_t{-1}, D::ReadOnly},
      // NUMERIC family.
      {"Numeric10", btrNUMERIC, 0, Text("0010"), 10.0},
      {"Numeric11", btrNUMERIC, 0, Text("001A"), 11.0},
      {"NumericMinus10", btrNUMERIC, 0, Text("001}"), -10.0},
      {"NumericMinus11", btrNUMERIC, 0, Text("001J"), -11.0},
      {"NumericPlainLastDigit", btrNUMERIC, 0, Text("0012"), 12.0, D::ReadOnly},
      {"NumericBracePlusZero", btrNUMERIC, 0, Text("001{"), 10.0, D::ReadOnly},
      {"NumericMinus9", btrNUMERIC, 0, Text("000R"), -9.0},
      {"NumericDecimals", btrNUMERIC, 2, Text("1234E"), 123.45},
      {"NumericLeadingBlanks", btrNUMERIC, 0, Text("  1A"), 11.0, D::ReadOnly},
      {"NumericXAsNumeric", btrNUMERICX, 0, Text("001J"), -11.0},
      {"NumericStsNegative", btrNUMERICSTS, 0, Text("005-"), -5.0},
      {"NumericStsPositive", btrNUMERICSTS, 0, Text("005+"), 5.0},
      {"NumericStsBlankSignIsNegative", btrNUMERICSTS, 0, Text("005 "), -5.0, D::ReadOnly},
      {"NumericStsDecimals", btrNUMERICSTS, 1, Text("0125+"), 12.5},
      {"NumericSaNegative", btrNUMERICSA, 0, Text("00u"), -5.0},
      {"NumericSaPositive", btrNUMERICSA, 0, Text("005"), 5.0},
      {"NumericSaMinus10", btrNUMERICSA, 0, Text("01p"), -10.0},
      // BFLOAT.
      {"BFloat4One", btrBFLOAT, 0, B({0, 0, 0, 0x81}), 1.0},
      {"BFloat4MinusOne", btrBFLOAT, 0, B({0, 0, 0x80, 0x81}), -1.0},
      {"BFloat4Half", btrBFLOAT, 0, B({0, 0, 0, 0x80}), 0.5},
      {"BFloat4Ten", btrBFLOAT, 0, B({0, 0, 0x20, 0x84}), 10.0},
      {"BFloat8One", btrBFLOAT, 0, B({0, 0, 0, 0, 0, 0, 0, 0x81}), 1.0},
      {"BFloat8MinusTwoAndHalf", btrBFLOAT, 0, B({0, 0, 0, 0, 0, 0, 0xA0, 0x82}), -2.5},
      {"BFloat4Zero", btrBFLOAT, 0, B({0, 0, 0, 0}), 0.0},
      {"BFloat8Zero", btrBFLOAT, 0, Bytes(8, 0), 0.0},
      // LSTRING, ZSTRING, NOTE, LVAR.
      {"LString", btrLSTRING, 0, B({3, 'A', 'B', 'C', 0}), std::string("ABC")},
      {"LStringFull", btrLSTRING, 0, B({4, 'A', 'B', 'C', 'D'}), std::string("ABCD")},
      {"LStringLengthBeyondField", btrLSTRING, 0, B({9, 'A', 'B', 'C', 'D'}), std::string("ABCD"), D::ReadOnly},
      {"ZString", btrZSTRING, 0, B({'A', 'B', 0, 0, 0}), std::string("AB")},
      {"ZStringFull", btrZSTRING, 0, B({'A', 'B', 'C', 'D', 0}), std::string("ABCD")},
      {"ZStringWithoutNul", btrZSTRING, 0, Text("ABCDE"), std::string("ABCD"), D::ReadOnly},
      {"Note", btrNOTE, 0, B({'m', 'e', 'm', 'o', 0, 0}), std::string("memo"), D::ReadOnly},
      {"LVar", btrLVAR, 0, B({1, 0, 3}), Raw{B({1, 0, 3})}},
      // UNSIGNED BINARY.
      {"Unsigned8", btrUNSIGNED, 0, B({0xFF}), uint16_t{255}},
      {"Unsigned16", btrUNSIGNED, 0, B({0xFF, 0xFF}), uint16_t{65535}},
      {"Unsigned32", btrUNSIGNED, 0, LE(std::numeric_limits<uint32_t>::max()), std::numeric_limits<uint32_t>::max()},
      {"Unsigned64", btrUNSIGNED, 0, LE(std::numeric_limits<uint64_t>::max()), std::numeric_limits<uint64_t>::max()},
      {"Unsigned6", btrUNSIGNED, 0, B({9, 8, 7, 6, 5, 4}), Raw{B({9, 8, 7, 6, 5, 4})}},
      {"UnsignedZeroNotBlank", btrUNSIGNED, 0, B({0, 0}), uint16_t{0}},
      // CURRENCY: four implied decimals, ties to even on write.
      {"CurrencyRead", btrCURRENCY, 0, LE(int64_t{12346}), 1.2346},
      {"CurrencyRounded", btrCURRENCY, 0, LE(int64_t{12346}), 1.23456, D::WriteOnly},
      {"CurrencyNegative", btrCURRENCY, 0, LE(int64_t{-10000}), -1.0},
      // TIMESTAMP (time-zone bias 0 in this suite).
      {"Timestamp2Jan1", btrTIMESTAMP, 0, LE(int64_t{864'000'000'000}), 2 * kDay},
      {"Timestamp18991230Noon", btrTIMESTAMP, 0, LE(int64_t{(693593LL * 86'400'000 + 43'200'000) * 10'000}),
       693594 * kDay + 43'200'000},
      {"TimestampDayOne", btrTIMESTAMP, 0, LE(int64_t{36'000'000'0000}), kDay + 36'000'000},
      {"TimestampSubMillisRounded", btrTIMESTAMP, 0, LE(int64_t{864'000'000'000 + 15'000}), 2 * kDay + 2,
       D::ReadOnly},
      // DECFLOAT10.
      {"DecFloatOneAndHalf", btrDECFLOAT10, 0, B({0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0x15}), 1.5},
      {"DecFloatNegative", btrDECFLOAT10, 0, B({0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0x15}), -1.5},
      {"DecFloatExponent", btrDECFLOAT10, 0, B({0x42, 0, 0, 0, 0, 0, 0, 0x56, 0x34, 0x12}), 123.456},
      {"DecFloatSmall", btrDECFLOAT10, 0, B({0x40 - 3, 0, 0, 0, 0, 0, 0, 0, 0, 0x25}), 0.0025, D::ReadOnly},
      // 0.0025 is not exact in binary: its 17th significant digit is 1.
      {"DecFloatSmall17thDigit", btrDECFLOAT10, 0, B({0x40 - 3, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x25}), 0.0025},
      {"DecFloat17Digits", btrDECFLOAT10, 0, B({0x40, 0x70, 0x56, 0x34, 0x12, 0x90, 0x78, 0x56, 0x34, 0x12}),
       1.2345678901234567},
      {"DecFloatBelowMinimum", btrDECFLOAT10, 0, Bytes(10, 0), 1e-17, D::WriteOnly},
      {"DecFloatZero", btrDECFLOAT10, 0, Bytes(10, 0), 0.0},
      // FLOATDATETIME: days since 30 December 1899 with the time as fraction.
      {"FloatDateTimeNoon", btrFLOATDATETIME, 0, LE(0.5), 693594 * kDay + 43'200'000},
      {"FloatDateTimeNextDay", btrFLOATDATETIME, 0, LE(1.0), 693595 * kDay},
      {"FloatDateTimeNegative", btrFLOATDATETIME, 0, LE(-1.25), 693593 * kDay + 21'600'000},
      // REAL6.
      {"Real6One", btrREAL6, 0, B({0x81, 0, 0, 0, 0, 0}), 1.0},
      {"Real6MinusOne", btrREAL6, 0, B({0x81, 0, 0, 0, 0, 0x80}), -1.0},
      {"Real6Ten", btrREAL6, 0, B({0x84, 0, 0, 0, 0, 0x20}), 10.0},
      {"Real6Half", btrREAL6, 0, B({0x80, 0, 0, 0, 0, 0}), 0.5},
      {"Real6Zero", btrREAL6, 0, Bytes(6, 0), 0.0},
  };
}

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

std::vector<FieldCase> CasesExcept(Direction excluded) {
  std::vector<FieldCase> cases;
  for (FieldCase& c : FieldCases()) {
    if (c.direction != excluded) cases.push_back(std::move(c));
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; }

class FieldRead : public ConversionTest, public ::testing::WithParamInterface<FieldCase> {};
class FieldWrite : public ConversionTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldRead, StoredBytesReadAsLogicalValue) {
  const FieldCase& c = GetParam();
  const ReadResult result = ReadField(c.type, c.decimals, c.stored, c.logical);
  EXPECT_FALSE(result.blank);
  EXPECT_EQ(result.value, c.logical) << "read " << Describe(result.value) << ", expected " << Describe(c.logical);
}

TEST_P(FieldWrite, LogicalValueWritesStoredBytes) {
  const FieldCase& c = GetParam();
  EXPECT_EQ(WriteField(c.type, c.decimals, c.logical, c.stored.size()), c.stored);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, FieldRead, ::testing::ValuesIn(CasesExcept(Direction::WriteOnly)), CaseName);
INSTANTIATE_TEST_SUITE_P(AllTypes, FieldWrite, ::testing::ValuesIn(CasesExcept(Direction::ReadOnly)), CaseName);

}  // namespace
}  // namespace korel::testing
