// Key specifications (parse and write), validation, key extraction, null keys
// and autoincrement values.
#include <gtest/gtest.h>

#include "tests/recman/keys_test_util.h"

namespace recman::test {
namespace {

Bytes Spec(uint16_t position, uint16_t length, uint16_t flags, uint8_t type, uint8_t nullValue = 0,
           uint8_t keyNumber = 0, uint8_t acsNumber = 0, uint32_t unique = 0) {
  KeySpecRecord r{};
  r.position = position;
  r.length = length;
  r.flags = flags;
  r.uniqueCount = unique;
  r.extendedType = type;
  r.nullValue = nullValue;
  r.keyNumber = keyNumber;
  r.acsNumber = acsNumber;
  Bytes b(sizeof r);
  std::memcpy(b.data(), &r, sizeof r);
  return b;
}

Bytes AcsBytes(uint8_t signature, uint8_t shift) {
  Acs acs{};
  acs.signature = signature;
  std::memcpy(acs.name, "SHIFTED ", 8);
  for (int i = 0; i < 256; ++i) acs.map[i] = static_cast<uint8_t>(i + shift);
  Bytes b(sizeof acs);
  std::memcpy(b.data(), &acs, sizeof acs);
  return b;
}

TEST(KeySpecs, ParseAndWriteRoundTrip) {
  constexpr uint16_t kExt = kKeyExtendedType;
  // Key 0: integer + descending string, duplicates; key 1: string through ACS 1;
  // key 2: a plain (not extended) binary key.
  const Bytes specs = Cat(Cat(Cat(Spec(1, 4, kExt | kKeyDuplicates | kKeySegmented, kTypeInteger, 0, 0),
                                  Spec(5, 10, kExt | kKeyDuplicates | kKeyDescending, kTypeString, 0, 0)),
                              Spec(15, 6, kExt | kKeyAlternateCollation | kKeyNullAllSegments, kTypeString, ' ', 1, 1)),
                          Spec(21, 2, kKeyBinary | kKeyModifiable, 0, 0, 2));
  const Bytes acsArea = Cat(AcsBytes(kAcsSignature, 0), AcsBytes(kAcsSignature, 1));
  std::vector<KeyDef> keys;
  size_t used = 0;
  ASSERT_EQ(ParseKeyDefs(Cat(specs, acsArea), 3, acsArea, keys, KeyNumbering::Sequential, &used), 0);
  EXPECT_EQ(used, specs.size());
  ASSERT_EQ(keys.size(), 3u);

  EXPECT_EQ(keys[0].number, 0);
  ASSERT_EQ(keys[0].segments.size(), 2u);
  EXPECT_TRUE(keys[0].duplicates());
  EXPECT_FALSE(keys[0].modifiable());
  EXPECT_EQ(keys[0].totalLength(), 14u);
  EXPECT_EQ(keys[0].segments[1].type, kTypeString);
  EXPECT_TRUE(keys[0].segments[1].descending());

  EXPECT_TRUE(keys[1].nullAllSegments());
  EXPECT_EQ(keys[1].segments[0].nullValue, ' ');
  const Acs* acs = keys[1].SegmentAcs(0);
  ASSERT_NE(acs, nullptr);
  EXPECT_EQ(acs->map[0], 1);  // the table numbered 1, not the first

  EXPECT_EQ(keys[2].segments[0].type, kTypeUnsignedBinary);
  EXPECT_FALSE(keys[2].segments[0].extended());
  EXPECT_TRUE(keys[2].modifiable());

  Bytes written(specs.size());
  size_t at = 0;
  for (const KeyDef& k : keys) at += WriteKeySpec(k, std::span(written).subspan(at));
  EXPECT_EQ(written, specs);
}

TEST(KeySpecs, WriteFixesTheSegmentChainAndCarriesTheUniqueCount) {
  KeyDef key = Key({Segment(kTypeInteger, 2, 0, 1), Segment(kTypeString, 3, kKeySegmented, 3)});
  key.number = 4;
  Bytes out(32);
  ASSERT_EQ(WriteKeySpec(key, out, 77), 32u);
  KeySpecRecord first, last;
  std::memcpy(&first, out.data(), 16);
  std::memcpy(&last, out.data() + 16, 16);
  EXPECT_TRUE(first.flags & kKeySegmented);
  EXPECT_FALSE(last.flags & kKeySegmented);
  // Packed fields are copied out before comparing: the test macros bind references.
  EXPECT_EQ(+first.uniqueCount, 77u);
  EXPECT_EQ(+last.keyNumber, 4);
  EXPECT_EQ(+first.extendedType, kTypeInteger);
  Bytes small(31);
  EXPECT_EQ(WriteKeySpec(key, small), 0u);
}

TEST(KeySpecs, NumberingFromSpecs) {
  const Bytes specs = Cat(Spec(1, 2, kKeyExtendedType, kTypeInteger, 0, 5), Spec(3, 2, kKeyExtendedType, kTypeInteger, 0, 9));
  std::vector<KeyDef> keys;
  ASSERT_EQ(ParseKeyDefs(specs, 2, {}, keys, KeyNumbering::FromSpec), 0);
  EXPECT_EQ(keys[0].number, 5);
  EXPECT_EQ(keys[1].number, 9);
}

TEST(KeySpecs, ParseErrors) {
  const Bytes one = Spec(1, 2, kKeyExtendedType, kTypeInteger);
  const Bytes chained = Spec(1, 2, kKeyExtendedType | kKeySegmented, kTypeInteger);
  const Bytes withAcs = Spec(1, 2, kKeyExtendedType | kKeyAlternateCollation, kTypeString, 0, 0, 1);
  struct Case {
    const char* name;
    Bytes specs;
    int count;
    Bytes acs;
    int status;
  };
  const std::vector<Case> cases = {
      {"negative key count", one, -1, {}, kStatusInvalidKeyCount},
      {"too many keys", one, kMaxKeys + 1, {}, kStatusInvalidKeyCount},
      {"fewer specs than keys", one, 2, {}, kStatusDataBufferTooShort},
      {"chain runs past the end", chained, 1, {}, kStatusDataBufferTooShort},
      {"partial spec", Bytes(one.begin(), one.begin() + 10), 1, {}, kStatusDataBufferTooShort},
      {"acs missing", withAcs, 1, AcsBytes(kAcsSignature, 0), kStatusInvalidAcs},
      {"acs bad signature", withAcs, 1, Cat(AcsBytes(kAcsSignature, 0), AcsBytes(0x00, 0)), kStatusInvalidAcs},
  };
  for (const Case& c : cases) {
    std::vector<KeyDef> keys = {KeyDef{}};
    EXPECT_EQ(ParseKeyDefs(c.specs, c.count, c.acs, keys), c.status) << c.name;
    EXPECT_EQ(keys.size(), 1u) << c.name << ": output untouched on error";
  }
  std::vector<KeyDef> none;
  EXPECT_EQ(ParseKeyDefs({}, 0, {}, none), 0);
  EXPECT_TRUE(none.empty());
}

TEST(KeyValidation, StatusPerFault) {
  auto with = [](KeySegment s, auto change) {
    change(s);
    return s;
  };
  auto seg = [](uint8_t type, uint16_t len, uint16_t pos = 1) { return Segment(type, len, 0, pos); };
  KeySegment acsSegment = Segment(kTypeString, 4, kKeyAlternateCollation);
  struct Case {
    const char* name;
    std::vector<KeySegment> segments;
    uint16_t recordLength;
    int status;
  };
  const std::vector<Case> cases = {
      {"string", {seg(kTypeString, 10)}, 10, 0},
      {"every fixed-size type", {seg(kTypeInteger, 8), seg(kTypeFloat, 4, 9), seg(kTypeDate, 4, 13), seg(kTypeTime, 4, 17),
                                 seg(kTypeCurrency, 8, 21), seg(kTypeTimestamp, 8, 29), seg(kTypeAutoIncrement, 2, 37),
                                 seg(kTypeLogical, 1, 39), seg(kTypeBfloat, 8, 40), seg(kTypeUnsignedBinary, 1, 48)}, 48, 0},
      {"mixed directions", {seg(kTypeString, 2), with(seg(kTypeInteger, 2, 3), [](auto& s) { s.flags |= kKeyDescending; })}, 4, 0},
      {"overlapping segments", {seg(kTypeString, 4), seg(kTypeString, 4, 3)}, 6, 0},
      {"non-extended binary, odd length", {with(seg(0, 3), [](auto& s) { s.flags = kKeyBinary; })}, 3, 0},
      {"no segments", {}, 10, kStatusInvalidKeyLength},
      {"position zero", {seg(kTypeString, 2, 0)}, 10, kStatusInvalidKeyPosition},
      {"past the record", {seg(kTypeString, 4, 8)}, 10, kStatusInvalidKeyPosition},
      {"zero length", {seg(kTypeString, 0)}, 10, kStatusInvalidKeyLength},
      {"integer of 3", {seg(kTypeInteger, 3)}, 10, kStatusInvalidKeyLength},
      {"float of 10", {seg(kTypeFloat, 10)}, 10, kStatusInvalidKeyLength},
      {"date of 3", {seg(kTypeDate, 3)}, 10, kStatusInvalidKeyLength},
      {"lstring of 1", {seg(kTypeLstring, 1)}, 10, kStatusInvalidKeyLength},
      {"autoincrement of 1", {seg(kTypeAutoIncrement, 1)}, 10, kStatusInvalidKeyLength},
      {"currency of 4", {seg(kTypeCurrency, 4)}, 10, kStatusInvalidKeyLength},
      {"key over 255", {seg(kTypeString, 200), seg(kTypeString, 56, 201)}, 400, kStatusInvalidKeyLength},
      {"note", {seg(kTypeNote, 4)}, 10, kStatusInvalidKeyType},
      {"bit", {seg(kTypeBit, 1)}, 10, kStatusInvalidKeyType},
      {"type 21", {seg(21, 4)}, 10, kStatusInvalidKeyType},
      {"duplicates on one segment only",
       {with(seg(kTypeString, 2), [](auto& s) { s.flags |= kKeyDuplicates; }), seg(kTypeString, 2, 3)}, 10,
       kStatusInconsistentKeyFlags},
      {"both null rules", {with(seg(kTypeString, 2), [](auto& s) { s.flags |= kKeyNullAllSegments | kKeyNullAnySegment; })}, 10,
       kStatusInconsistentKeyFlags},
      {"acs flag without table", {acsSegment}, 10, kStatusInvalidAcs},
  };
  for (const Case& c : cases) {
    KeyDef key = Key(c.segments);
    EXPECT_EQ(ValidateKeyDef(key, c.recordLength), c.status) << c.name;
  }
}

TEST(KeyExtraction, ConcatenatesSegmentsInKeyOrder) {
  KeyDef key = Key({Segment(kTypeString, 2, 0, 5), Segment(kTypeInteger, 2, 0, 1), Segment(kTypeString, 3, 0, 4)});
  const Bytes record = {0x01, 0x02, 0x03, 'a', 'b', 'c', 'd'};
  Bytes out(key.totalLength());
  ASSERT_TRUE(ExtractKey(key, record, out));
  EXPECT_EQ(out, (Bytes{'b', 'c', 0x01, 0x02, 'a', 'b', 'c'}));
  EXPECT_TRUE(ExtractKey(key, Bytes(record.begin(), record.end() - 1), out));  // last byte is no key byte
  EXPECT_FALSE(ExtractKey(key, Bytes(record.begin(), record.end() - 2), out));  // record too short
  Bytes small(key.totalLength() - 1);
  EXPECT_FALSE(ExtractKey(key, record, small));
}

TEST(NullKeys, AllAndAnySegmentRules) {
  auto key = [](uint16_t nullFlag) {
    KeySegment a = Segment(kTypeString, 2, nullFlag | kKeySegmented, 1);
    KeySegment b = Segment(kTypeString, 1, nullFlag, 3);
    a.nullValue = ' ';
    b.nullValue = 0;
    return Key({a, b});
  };
  const Bytes bothNull = {' ', ' ', 0};
  const Bytes firstNull = {' ', ' ', 'x'};
  const Bytes secondNull = {' ', 'x', 0};
  const Bytes none = {'a', 'b', 'c'};
  struct Case {
    uint16_t flag;
    const Bytes& value;
    bool isNull;
  };
  const std::vector<Case> cases = {
      {kKeyNullAllSegments, bothNull, true}, {kKeyNullAllSegments, firstNull, false},
      {kKeyNullAllSegments, secondNull, false}, {kKeyNullAllSegments, none, false},
      {kKeyNullAnySegment, bothNull, true}, {kKeyNullAnySegment, firstNull, true},
      {kKeyNullAnySegment, secondNull, true}, {kKeyNullAnySegment, none, false},
      {0, bothNull, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNullKey(key(c.flag), c.value), c.isNull) << "flag " << c.flag << " value " << c.value[0] << c.value[1];
  }
  EXPECT_FALSE(IsNullKey(key(kKeyNullAllSegments), Bytes{' ', ' '}));  // cut short: not null
}

TEST(AutoIncrement, FindReadAndWriteValues) {
  KeyDef key = Key({Segment(kTypeString, 2, kKeySegmented, 1), Segment(kTypeAutoIncrement, 4, 0, 3)});
  ASSERT_EQ(FindAutoIncrementSegment(key), std::optional<size_t>(1));
  EXPECT_EQ(FindAutoIncrementSegment(Key({Segment(kTypeInteger, 4)})), std::nullopt);

  const KeySegment& s = key.segments[1];
  Bytes record(6, 0);
  EXPECT_EQ(ReadSegmentInteger(s, record), 0);  // zero: assign the next value
  ASSERT_TRUE(WriteSegmentInteger(s, record, 70000));
  EXPECT_EQ(record, (Bytes{0, 0, 0x70, 0x11, 0x01, 0x00}));
  EXPECT_EQ(ReadSegmentInteger(s, record), 70000);
  ASSERT_TRUE(WriteSegmentInteger(s, record, -2));
  EXPECT_EQ(ReadSegmentInteger(s, record), -2);
  EXPECT_EQ(MaxSegmentInteger(s), 0x7FFFFFFF);

  struct Case {
    uint16_t length;
    int64_t value;
    bool fits;
  };
  for (const Case& c : std::vector<Case>{{2, 32767, true}, {2, 32768, false}, {2, -32768, true}, {2, -32769, false},
                                          {8, INT64_MAX, true}, {8, INT64_MIN, true}}) {
    KeySegment seg = Segment(kTypeAutoIncrement, c.length);
    Bytes buf(8, 0xEE);
    EXPECT_EQ(WriteSegmentInteger(seg, buf, c.value), c.fits) << c.length << " " << c.value;
    if (c.fits) {
      EXPECT_EQ(ReadSegmentInteger(seg, buf), c.value);
    } else {
      EXPECT_EQ(buf, Bytes(8, 0xEE)) << "a value that does not fit leaves the record alone";
    }
  }
  KeySegment outside = Segment(kTypeAutoIncrement, 4, 0, 5);
  Bytes shortRecord(6, 0);
  EXPECT_FALSE(WriteSegmentInteger(outside, shortRecord, 1));
  EXPECT_EQ(ReadSegmentInteger(outside, shortRecord), 0);
}

}  // namespace
}  // namespace recman::test
