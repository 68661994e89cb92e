// Ordering of every key type: each case lists stored values from lowest to
// highest, values in one group being equal; every pair is checked both ways,
// ascending and descending.
#include <gtest/gtest.h>

#include <limits>

#include "tests/recman/keys_test_util.h"

namespace recman::test {
namespace {

struct OrderCase {
  const char* name;
  KeySegment segment;
  std::vector<std::vector<Bytes>> groups;  // ascending; equal within a group
};

int Sgn(int v) { return (v > 0) - (v < 0); }

void ExpectOrder(const KeyDef& key, const std::vector<std::vector<Bytes>>& groups, bool reversed) {
  for (size_t gi = 0; gi < groups.size(); ++gi) {
    for (size_t gj = 0; gj < groups.size(); ++gj) {
      const int expected = Sgn(static_cast<int>(gi) - static_cast<int>(gj)) * (reversed ? -1 : 1);
      for (size_t i = 0; i < groups[gi].size(); ++i) {
        for (size_t j = 0; j < groups[gj].size(); ++j) {
          const Bytes& a = groups[gi][i];
          const Bytes& b = groups[gj][j];
          EXPECT_EQ(Sgn(CompareKeys(key, a, b)), expected)
              << "group " << gi << " item " << i << " vs group " << gj << " item " << j;
        }
      }
    }
  }
}

Bytes Date(int day, int month, int year) {
  return {static_cast<uint8_t>(day), static_cast<uint8_t>(month), static_cast<uint8_t>(year & 0xFF),
          static_cast<uint8_t>(year >> 8)};
}
Bytes Time(int hour, int minute, int second, int hundredths) {
  return {static_cast<uint8_t>(hundredths), static_cast<uint8_t>(second), static_cast<uint8_t>(minute),
          static_cast<uint8_t>(hour)};
}

const std::vector<OrderCase>& Cases() {
  static const std::vector<OrderCase> cases = {
      {"integer1", Segment(kTypeInteger, 1),
       {{LE(0x80, 1)}, {LE(0xFF, 1)}, {LE(0, 1)}, {LE(1, 1)}, {LE(0x7F, 1)}}},
      {"integer2", Segment(kTypeInteger, 2),
       {{LE(0x8000, 2)}, {LE(0xFFFF, 2)}, {LE(0, 2)}, {LE(1, 2)}, {LE(255, 2)}, {LE(256, 2)}, {LE(0x7FFF, 2)}}},
      {"integer4", Segment(kTypeInteger, 4),
       {{LE(0x80000000u, 4)}, {LE(0xFFFFFF00u, 4)}, {LE(0, 4)}, {LE(0x100, 4)}, {LE(0x7FFFFFFF, 4)}}},
      {"integer8", Segment(kTypeInteger, 8),
       {{LE(uint64_t{1} << 63, 8)}, {LE(~uint64_t{0}, 8)}, {LE(0, 8)}, {LE(uint64_t{1} << 32, 8)},
        {LE(~uint64_t{0} >> 1, 8)}}},
      {"autoincrement4", Segment(kTypeAutoIncrement, 4),
       {{LE(0xFFFFFFFFu, 4)}, {LE(0, 4)}, {LE(1, 4)}, {LE(65536, 4)}}},
      {"currency", Segment(kTypeCurrency, 8),
       {{LE(static_cast<uint64_t>(-12345), 8)}, {LE(0, 8)}, {LE(12345, 8)}}},
      {"unsigned1", Segment(kTypeUnsignedBinary, 1), {{LE(0, 1)}, {LE(1, 1)}, {LE(0x80, 1)}, {LE(0xFF, 1)}}},
      {"unsigned2", Segment(kTypeUnsignedBinary, 2),
       {{LE(0, 2)}, {LE(1, 2)}, {LE(255, 2)}, {LE(256, 2)}, {LE(0x8000, 2)}, {LE(0xFFFF, 2)}}},
      {"unsigned8", Segment(kTypeUnsignedBinary, 8),
       {{LE(0, 8)}, {LE(0xFF, 8)}, {LE(uint64_t{1} << 63, 8)}, {LE(~uint64_t{0}, 8)}}},
      {"timestamp", Segment(kTypeTimestamp, 8),
       {{LE(0, 8)}, {LE(864000000000ull, 8)}, {LE(uint64_t{1} << 63, 8)}}},
      {"logical2", Segment(kTypeLogical, 2), {{LE(0, 2)}, {LE(1, 2)}, {LE(0xFF, 2)}, {LE(0x100, 2)}}},
      {"float4", Segment(kTypeFloat, 4),
       {{F32(-std::numeric_limits<float>::infinity())}, {F32(-1e30f)}, {F32(-1.5f)}, {F32(-1e-30f)},
        {F32(0.0f), F32(-0.0f)}, {F32(1e-30f)}, {F32(1.0f)}, {F32(2.0f)}, {F32(1e30f)}}},
      {"float8", Segment(kTypeFloat, 8),
       {{F64(-1e300)}, {F64(-2.5)}, {F64(-1e-300)}, {F64(0.0), F64(-0.0)}, {F64(5e-324)}, {F64(0.1)},
        {F64(1.0)}, {F64(1e300)}}},
      {"date", Segment(kTypeDate, 4),
       {{Date(0, 0, 0)}, {Date(31, 12, 1999)}, {Date(1, 1, 2000)}, {Date(2, 1, 2000)}, {Date(1, 2, 2000)},
        {Date(31, 12, 2000)}, {Date(1, 1, 2001)}}},
      {"time", Segment(kTypeTime, 4),
       {{Time(0, 0, 0, 0)}, {Time(0, 0, 0, 99)}, {Time(0, 0, 1, 0)}, {Time(0, 59, 59, 99)}, {Time(1, 0, 0, 0)},
        {Time(22, 59, 59, 99)}, {Time(23, 0, 0, 0)}}},
      {"decimal3", Segment(kTypeDecimal, 3),
       {{{0x99, 0x99, 0x9D}},
        {{0x12, 0x34, 0x5D}},
        {{0x00, 0x00, 0x1D}},
        {{0x00, 0x00, 0x0F}, {0x00, 0x00, 0x0D}, {0x00, 0x00, 0x0C}, {0x00, 0x00, 0x00}},
        {{0x00, 0x00, 0x1F}, {0x00, 0x00, 0x1C}},
        {{0x00, 0x10, 0x0F}},
        {{0x12, 0x34, 0x5F}},
        {{0x99, 0x99, 0x9F}}}},
      {"money2", Segment(kTypeMoney, 2),
       {{{0x10, 0x0D}}, {{0x00, 0x1D}}, {{0x00, 0x0F}, {0x00, 0x0D}}, {{0x00, 0x1F}}, {{0x10, 0x0F}}}},
      {"numeric4", Segment(kTypeNumeric, 4),
       {{Text("099R")},                                    // -999
        {Text("001J")},                                    // -11
        {Text("001}")},                                    // -10
        {Text("000J")},                                    // -1
        {Text("0000"), Text("000{"), Text("000}"), Text("   0")},
        {Text("0001"), Text("000A")},
        {Text("0010"), Text("001{"), Text("  10")},
        {Text("001A"), Text("0011")},
        {Text("345F")}}},
      {"numericsts4", Segment(kTypeNumericSts, 4),
       {{Text("999-")}, {Text("005-"), Text("005 ")}, {Text("000+"), Text("000-")}, {Text("005+")},
        {Text("010+")}, {Text("999+")}}},
      {"numericsa3", Segment(kTypeNumericSa, 3),
       {{Text("99y")}, {Text("01p")}, {Text("00u")}, {Text("000"), Text("00p")}, {Text("005")}, {Text("999")}}},
      {"bfloat4", Segment(kTypeBfloat, 4),
       {{{0, 0, 0x80, 0x82}},                            // -2.0
        {{0, 0, 0xC0, 0x81}},                            // -1.5
        {{0, 0, 0x80, 0x81}},                            // -1.0
        {{0, 0, 0x80, 0x80}},                            // -0.5
        {{0, 0, 0, 0}, {0, 0, 0x80, 0}, {1, 2, 3, 0}},   // zero whatever the fraction
        {{0, 0, 0, 0x80}},                               // 0.5
        {{0, 0, 0, 0x81}},                               // 1.0
        {{1, 0, 0, 0x81}},                               // just above 1.0
        {{0, 0, 0x40, 0x81}},                            // 1.5
        {{0, 0, 0, 0x82}}}},                             // 2.0
      {"bfloat8", Segment(kTypeBfloat, 8),
       {{{0, 0, 0, 0, 0, 0, 0x80, 0x81}},
        {{0, 0, 0, 0, 0, 0, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0x81}},
        {{0, 0, 0, 0, 0, 0, 0x40, 0x81}},
        {{0, 0, 0, 0, 0, 0, 0, 0x82}}}},
      {"string3", Segment(kTypeString, 3),
       {{Text("   ")}, {Text("AB ")}, {Text("ABC")}, {Text("B  ")}, {Text("ab ")}, {{0x84, 'a', 'b'}}}},
      {"lstring6", Segment(kTypeLstring, 6),
       {{{0, 'Z', 'Z', 'Z', 'Z', 'Z'}, {0, 0, 0, 0, 0, 0}},
        {{1, 'A', 'Z', 'Z', 'Z', 'Z'}, {1, 'A', 0, 0, 0, 0}},
        {{2, 'A', 'B', 0, 0, 0}},
        {{5, 'B', 'C', 'D', 'E', 'F'}, {0xFF, 'B', 'C', 'D', 'E', 'F'}},
        {{1, 'a', 0, 0, 0, 0}}}},
      {"zstring5", Segment(kTypeZstring, 5),
       {{{0, 'Z', 'Z', 'Z', 'Z'}, {0, 0, 0, 0, 0}},
        {{'A', 0, 'Z', 'Z', 'Z'}, {'A', 0, 0, 0, 0}},
        {{'A', 'B', 0, 1, 2}},
        {{'A', 'B', 'C', 'D', 0}},
        {{'A', 'B', 'C', 'D', 'E'}},
        {{'B', 0, 0, 0, 0}}}},
  };
  return cases;
}

class KeyOrder : public ::testing::TestWithParam<size_t> {};

TEST_P(KeyOrder, AscendingAndDescending) {
  const OrderCase& c = Cases()[GetParam()];
  SCOPED_TRACE(c.name);
  ExpectOrder(Key({c.segment}), c.groups, false);
  KeySegment down = c.segment;
  down.flags |= kKeyDescending;
  ExpectOrder(Key({down}), c.groups, true);
}

INSTANTIATE_TEST_SUITE_P(EveryType, KeyOrder, ::testing::Range<size_t>(0, Cases().size()),
                         [](const auto& info) { return std::string(Cases()[info.param].name); });

TEST(KeyCompare, NonExtendedKeys) {
  // A plain key is a byte string; with the binary flag an unsigned number of
  // any length, most significant byte last.
  KeySegment text;
  text.length = 3;
  ExpectOrder(Key({text}), {{Text("AAA")}, {Text("AAB")}, {Text("BAA")}}, false);

  KeySegment binary;
  binary.length = 3;
  binary.flags = kKeyBinary;
  ExpectOrder(Key({binary}), {{{0xFF, 0xFF, 0x00}}, {{0x00, 0x00, 0x01}}, {{0x01, 0x00, 0x01}}, {{0, 0, 0xFF}}},
              false);
}

TEST(KeyCompare, CaseInsensitiveFoldsAsciiLettersOnly) {
  for (uint8_t type : {kTypeString, kTypeLstring, kTypeZstring}) {
    SCOPED_TRACE(static_cast<int>(type));
    KeyDef key = Key({Segment(type, 4, kKeyCaseInsensitive)});
    auto v = [type](const std::string& s) {
      Bytes b(4, 0);
      if (type == kTypeLstring) {
        b[0] = static_cast<uint8_t>(s.size());
        std::memcpy(b.data() + 1, s.data(), s.size());
      } else {
        std::memcpy(b.data(), s.data(), s.size());
      }
      return b;
    };
    ExpectOrder(key, {{v("ab"), v("AB"), v("aB")}, {v("ABc"), v("abC")}, {v("b")}, {v("\x84")}, {v("\x8E")}},
                false);
  }
  // Without the flag the lower-case letters sort after all capitals.
  ExpectOrder(Key({Segment(kTypeString, 1)}), {{Text("B")}, {Text("a")}}, false);
}

Acs DigitsLastAcs() {
  Acs acs{};
  acs.signature = kAcsSignature;
  std::memcpy(acs.name, "DIGLAST ", 8);
  for (int i = 0; i < 256; ++i) acs.map[i] = static_cast<uint8_t>(i);
  for (int i = 'a'; i <= 'z'; ++i) acs.map[i] = static_cast<uint8_t>(i - 'a' + 'A');
  for (int i = '0'; i <= '9'; ++i) acs.map[i] = static_cast<uint8_t>(0xF0 + i - '0');
  return acs;
}

TEST(KeyCompare, AlternateCollatingSequenceMapsEachByte) {
  KeyDef key;
  key.segments = {Segment(kTypeString, 2, kKeyAlternateCollation), Segment(kTypeLstring, 3, kKeyAlternateCollation)};
  key.segments[0].acsNumber = 1;
  key.segments[1].acsNumber = 1;
  key.acs.emplace_back(1, DigitsLastAcs());
  key.Finish();
  ASSERT_NE(key.SegmentAcs(0), nullptr);
  auto v = [](const char* s, const char* l) { return Cat(Text(s), Bytes{static_cast<uint8_t>(std::strlen(l)), static_cast<uint8_t>(l[0]), static_cast<uint8_t>(l[0] ? l[1] : 0)}); };
  ExpectOrder(key, {{v("AA", "")}, {v("Aa", "1"), v("AA", "1")}, {v("AZ", "")}, {v("A1", "")}, {v("a9", "")}},
              false);
}

TEST(KeyCompare, SegmentsInOrderEachWithItsTypeAndDirection) {
  // Key: 2-byte string ascending, then a 2-byte integer descending, then a date.
  KeyDef key = Key({Segment(kTypeString, 2, kKeySegmented, 1), Segment(kTypeInteger, 2, kKeySegmented | kKeyDescending, 3),
                    Segment(kTypeDate, 4, 0, 5)});
  auto v = [](const char* s, int n, int year) {
    Bytes b = Cat(Text(s), LE(static_cast<uint64_t>(n), 2));
    return Cat(b, Bytes{1, 1, static_cast<uint8_t>(year & 0xFF), static_cast<uint8_t>(year >> 8)});
  };
  ExpectOrder(key,
              {{v("AA", 5, 2000)}, {v("AA", 5, 2001)}, {v("AA", 1, 1990)}, {v("AA", -3, 1990)}, {v("AB", 9, 1990)}},
              false);
}

TEST(KeyCompare, ValuesCutShortCompareBytesThenLength) {
  KeyDef key = Key({Segment(kTypeInteger, 2, kKeySegmented), Segment(kTypeString, 4)});
  const Bytes full = {1, 0, 'A', 'B', 'C', 'D'};
  const Bytes prefix = {1, 0, 'A', 'B'};
  const Bytes other = {1, 0, 'A', 'C'};
  EXPECT_LT(CompareKeys(key, prefix, full), 0);
  EXPECT_GT(CompareKeys(key, full, prefix), 0);
  EXPECT_LT(CompareKeys(key, prefix, other), 0);
  EXPECT_EQ(CompareKeys(key, Bytes{}, Bytes{}), 0);
  EXPECT_LT(CompareKeys(key, Bytes{1}, full), 0);
}

TEST(KeyCompare, UnfinishedKeyComparesLikeFinishedOne) {
  KeyDef finished = Key({Segment(kTypeString, 2, kKeyCaseInsensitive | kKeySegmented), Segment(kTypeInteger, 2, kKeyDescending)});
  KeyDef raw;
  raw.segments = finished.segments;  // no plan
  const std::vector<Bytes> values = {Cat(Text("ab"), LE(1, 2)), Cat(Text("AB"), LE(2, 2)), Cat(Text("ac"), LE(0, 2)),
                                     Cat(Text("AB"), LE(1, 2))};
  for (const Bytes& a : values) {
    for (const Bytes& b : values) EXPECT_EQ(Sgn(CompareKeys(raw, a, b)), Sgn(CompareKeys(finished, a, b)));
  }
}

}  // namespace
}  // namespace recman::test
