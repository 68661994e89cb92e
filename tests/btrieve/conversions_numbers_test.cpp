// Rounding and range edges of the number forms that go through text or
// through binary formats other than IEEE.
#include <cmath>
#include <limits>

#include "btrieve/btr_conversions_numeric.h"
#include "btrieve/field_types.h"
#include "tests/btrieve/conversions_support.h"

namespace korel::testing {
namespace {

using Numbers = ConversionTest;

double ReadDouble(uint16_t type, uint16_t decimals, const Bytes& field) {
  return std::get<double>(ReadField(type, decimals, field, 0.0).value);
}

TEST_F(Numbers, Real6RoundsTheFractionToNearest) {
  // 0.1 = 1.6 x 2^-4: the fraction 0.6 x 2^39 = ...332.8 rounds up.
  const Bytes stored = WriteField(btrREAL6, 0, 0.1, 6);
  EXPECT_EQ(stored, B({0x7D, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
  const double expected = std::ldexp(1.0 + std::ldexp(329853488333.0, -39), -4);
  EXPECT_EQ(ReadDouble(btrREAL6, 0, stored), expected);
  EXPECT_NEAR(expected, 0.1, std::ldexp(1.0, -43));
}

TEST_F(Numbers, Real6RoundingCarriesIntoTheExponent) {
  EXPECT_EQ(WriteField(btrREAL6, 0, 1.99999999999999, 6), B({0x82, 0, 0, 0, 0, 0}));
}

TEST_F(Numbers, Real6Extremes) {
  EXPECT_EQ(WriteField(btrREAL6, 0, std::ldexp(1.0, -128), 6), B({0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(WriteField(btrREAL6, 0, 1e-40, 6, 0x5A), Bytes(6, 0)) << "too small: zero";
  EXPECT_EQ(ReadDouble(btrREAL6, 0, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F})),
            std::ldexp(2.0 - std::ldexp(1.0, -39), 126));
}

TEST_F(Numbers, BFloatExtremes) {
  EXPECT_EQ(ReadDouble(btrBFLOAT, 0, B({0, 0, 0, 2})), std::ldexp(1.0, -127)) << "below the normal singles";
  EXPECT_EQ(ReadDouble(btrBFLOAT, 0, B({0xFF, 0xFF, 0x7F, 0xFF})), std::ldexp(2.0 - std::ldexp(1.0, -23), 126));
  EXPECT_EQ(ReadDouble(btrBFLOAT, 0, B({0, 0, 0, 0, 0, 0, 0, 1})), std::ldexp(1.0, -128));
  EXPECT_EQ(ReadDouble(btrBFLOAT, 0, B({0xFF, 0, 0, 0, 0, 0, 0, 0x81})), 1.0 + std::ldexp(31.0, -52))
      << "the three lowest fraction bits are dropped";
  EXPECT_EQ(WriteField(btrBFLOAT, 0, 1.0 / 3.0, 4), B({0xAB, 0xAA, 0x2A, 0x7F}));
  EXPECT_EQ(WriteField(btrBFLOAT, 0, std::ldexp(1.0, 126) * 1.5, 4), B({0, 0, 0x40, 0xFF}));
}

TEST_F(Numbers, ExtendedRoundTripThroughFifteenDigits) {
  for (const double value : {0.1, -123456.789, 1e300, -1e-300, 3.14159265358979}) {
    SCOPED_TRACE(value);
    const Bytes stored = WriteField(btrFLOAT, 0, value, 10);
    long double extended = 0;
    std::memcpy(&extended, stored.data(), 10);
    EXPECT_NEAR(static_cast<double>(extended / value), 1.0, 1e-15);
    EXPECT_EQ(ReadDouble(btrFLOAT, 0, stored), value);
  }
}

TEST_F(Numbers, ExtendedBeyondTheDoubleRangeFails) {
  ConversionOptions().Read = true;
  const long double huge = 1e400L;
  Bytes field(10);
  std::memcpy(field.data(), &huge, 10);
  EXPECT_EQ(ReadDouble(btrFLOAT, 0, field), 0.0);
}

TEST_F(Numbers, SingleKeepsSevenSignificantDigits) {
  for (const auto& [value, single] : {std::pair{123456789.0, 123456800.0f}, std::pair{0.1, 0.1f},
                                      std::pair{1.23456789e-20, 1.234568e-20f}, std::pair{-7.0, -7.0f}}) {
    SCOPED_TRACE(value);
    const Bytes stored = WriteField(btrFLOAT, 0, value, 4);
    float written = 0;
    std::memcpy(&written, stored.data(), 4);
    EXPECT_EQ(written, single);
  }
}

TEST_F(Numbers, DecimalRoundsToItsDecimals) {
  EXPECT_EQ(WriteField(btrDECIMAL, 0, 2.5, 2), B({0x00, 0x2F})) << "halves of binary-exact values go to even";
  EXPECT_EQ(WriteField(btrDECIMAL, 0, 3.5, 2), B({0x00, 0x4F}));
  EXPECT_EQ(WriteField(btrDECIMAL, 2, -0.004, 2), B({0x00, 0x0D}));
  EXPECT_EQ(ReadDouble(btrDECIMAL, 2, B({0x00, 0x1D})), -0.01);
}

TEST_F(Numbers, NumericReadsUpTo40Digits) {
  EXPECT_EQ(ReadDouble(btrNUMERIC, 0, Text(std::string(40, '1'))), 1111111111111111111111111111111111111111.0);
  EXPECT_EQ(ReadDouble(btrNUMERIC, 3, Text("5")), 0.005) << "decimals beyond the digits";
  EXPECT_EQ(ReadDouble(btrNUMERICSTS, 0, Text("  5+")), 5.0);
}

TEST_F(Numbers, NumericWriteDropsOnlyLeadingZeros) {
  EXPECT_EQ(WriteField(btrNUMERIC, 2, 0.5, 2), Text("50"));
  EXPECT_EQ(WriteField(btrNUMERIC, 0, 0.0, 3), Text("000"));
  EXPECT_EQ(WriteField(btrNUMERIC, 0, -0.4, 3), Text("00}")) << "a negative value keeps its sign at zero";
  EXPECT_EQ(WriteField(btrNUMERIC, 0, 9999.0, 4), Text("999I"));
}

TEST_F(Numbers, DecFloatRoundTrip) {
  for (const double value : {1.0, -1.0, 1e-16, 9.99e63, 0.1, -123456789012345.6, 2.5e-10}) {
    SCOPED_TRACE(value);
    const Bytes stored = WriteField(btrDECFLOAT10, 0, value, 10);
    EXPECT_EQ(ReadDouble(btrDECFLOAT10, 0, stored), value);
  }
}

}  // namespace
}  // namespace korel::testing
