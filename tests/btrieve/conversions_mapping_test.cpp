// Btrieve type codes and sizes mapped to logical types, field descriptors from
// dictionary records and index descriptors from key segments.
#include <cstring>

#include "btrieve/field_types.h"
#include "tests/btrieve/conversions_support.h"

namespace korel::testing {
namespace {

struct MapCase {
  uint16_t type;
  uint16_t size;
  uint16_t fieldType;
  uint16_t subType;
  int16_t units1;
};

void PrintTo(const MapCase& c, std::ostream* os) { *os << "type " << c.type << " size " << c.size; }

class TypeMapping : public ConversionTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(TypeMapping, GivesLogicalTypeSubtypeAndUnits) {
  const MapCase& c = GetParam();
  const TLogicalType mapped = MapBtrieveType(c.type, c.size);
  EXPECT_EQ(mapped.fieldType, c.fieldType);
  EXPECT_EQ(mapped.subType, c.subType);
  EXPECT_EQ(mapped.units1, c.units1);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, TypeMapping,
    ::testing::Values(
        MapCase{btrSTRING, 255, fldZSTRING, 0, 255}, MapCase{btrSTRING, 256, fldBLOB, fldstMEMO, 255},
        MapCase{btrINTEGER, 1, fldINT16, 0, 2}, MapCase{btrINTEGER, 2, fldINT16, 0, 2},
        MapCase{btrINTEGER, 4, fldINT32, 0, 4}, MapCase{btrINTEGER, 8, fldINT64, 0, 8},
        MapCase{btrINTEGER, 3, fldUNKNOWN, 0, 3}, MapCase{btrINTEGER, 6, fldUNKNOWN, 0, 6},
        MapCase{btrFLOAT, 4, fldFLOAT, 0, 4}, MapCase{btrFLOAT, 10, fldFLOAT, 0, 10},
        MapCase{btrDATE, 4, fldDATE, 0, 4}, MapCase{btrTIME, 4, fldTIME, 0, 4},
        MapCase{btrDECIMAL, 5, fldFLOAT, 0, 5}, MapCase{btrMONEY, 6, fldFLOAT, fldstMONEY, 6},
        MapCase{btrLOGICAL, 2, fldBOOL, 0, 4}, MapCase{btrNUMERIC, 7, fldFLOAT, 0, 7},
        MapCase{btrBFLOAT, 8, fldFLOAT, 0, 8}, MapCase{btrLSTRING, 21, fldZSTRING, 0, 20},
        MapCase{btrZSTRING, 1, fldBYTES, 0, 1}, MapCase{btrZSTRING, 2, fldZSTRING, 0, 1},
        MapCase{btrZSTRING, 256, fldZSTRING, 0, 255}, MapCase{btrZSTRING, 257, fldBLOB, fldstMEMO, 256},
        MapCase{btrNOTE, 1, fldBYTES, 0, 1}, MapCase{btrNOTE, 500, fldBLOB, fldstMEMO, 499},
        MapCase{btrLVAR, 10, fldBYTES, 0, 10}, MapCase{btrUNSIGNED, 1, fldUINT16, 0, 2},
        MapCase{btrUNSIGNED, 2, fldUINT16, 0, 2}, MapCase{btrUNSIGNED, 4, fldUINT32, 0, 4},
        MapCase{btrUNSIGNED, 6, fldBYTES, 0, 6}, MapCase{btrUNSIGNED, 8, fldUINT64, 0, 8},
        MapCase{btrUNSIGNED, 5, fldUNKNOWN, 0, 5}, MapCase{btrAUTOINCREMENT, 1, fldINT16, fldstAUTOINC, 2},
        MapCase{btrAUTOINCREMENT, 2, fldINT16, fldstAUTOINC, 2},
        MapCase{btrAUTOINCREMENT, 4, fldINT32, fldstAUTOINC, 4},
        MapCase{btrAUTOINCREMENT, 6, fldBYTES, fldstAUTOINC, 6},
        MapCase{btrAUTOINCREMENT, 8, fldINT64, fldstAUTOINC, 8},
        MapCase{btrAUTOINCREMENT, 3, fldUNKNOWN, fldstAUTOINC, 3}, MapCase{btrBIT, 1, fldBOOL, 0, 4},
        MapCase{btrNUMERICSTS, 5, fldFLOAT, 0, 5}, MapCase{btrNUMERICSA, 5, fldFLOAT, 0, 5},
        MapCase{btrCURRENCY, 8, fldFLOAT, fldstMONEY, 8}, MapCase{btrTIMESTAMP, 8, fldTIMESTAMP, 0, 8},
        MapCase{btrLONGYMD, 4, fldDATE, 0, 4}, MapCase{btrBINARY10, 4, fldFLOAT, 0, 4},
        MapCase{btrBINARY01, 4, fldFLOAT, 0, 4}, MapCase{btrBINARY00, 4, fldFLOAT, 0, 4},
        MapCase{btrNUMERICX, 6, fldFLOAT, 0, 6}, MapCase{btrMAGICDATE, 4, fldDATE, 0, 4},
        MapCase{btrCTIME, 4, fldDATE, 0, 4}, MapCase{btrMAGICNUM100, 4, fldFLOAT, 0, 4},
        MapCase{btrMAGICNUM100B, 4, fldFLOAT, 0, 4}, MapCase{btrTASPROTIME, 4, fldTIME, 0, 4},
        MapCase{btrTASPRONUM, 4, fldFLOAT, 0, 4}, MapCase{btrTASPRONUMB, 4, fldFLOAT, 0, 4},
        MapCase{btrDECFLOAT10, 10, fldFLOAT, 0, 10}, MapCase{btrMAGICTIME, 4, fldTIME, 0, 4},
        MapCase{btrMAGICDATE367, 4, fldDATE, 0, 4}, MapCase{btrYMD, 3, fldDATE, 0, 3},
        MapCase{btrYYMMDD, 6, fldDATE, 0, 6}, MapCase{btrYYYYMMDD, 8, fldDATE, 0, 8},
        MapCase{btrTASPRODATE, 4, fldDATE, 0, 4}, MapCase{btrUDECIMAL, 4, fldFLOAT, 0, 4},
        MapCase{btrFLOATDATETIME, 8, fldTIMESTAMP, 0, 8}, MapCase{btrVBCURRENCY, 8, fldFLOAT, fldstMONEY, 8},
        MapCase{btrREAL6, 6, fldFLOAT, 0, 6},
        // No logical form: codes 21..227 and 248..252, and fields of size 0.
        MapCase{21, 4, fldUNKNOWN, 0, 0}, MapCase{227, 4, fldUNKNOWN, 0, 0}, MapCase{248, 4, fldUNKNOWN, 0, 0},
        MapCase{252, 4, fldUNKNOWN, 0, 0}, MapCase{btrSTRING, 0, fldUNKNOWN, 0, 0},
        MapCase{btrLSTRING, 0, fldUNKNOWN, 0, 0}));

TEST(BlankClearSize, ByLogicalType) {
  EXPECT_EQ(BlankClearSize(fldBLOB, 500), 255);
  EXPECT_EQ(BlankClearSize(fldFLOAT, 10), 8);
  EXPECT_EQ(BlankClearSize(fldFLOAT, 4), 8);
  EXPECT_EQ(BlankClearSize(fldZSTRING, 30), 30);
  EXPECT_EQ(BlankClearSize(fldDATE, 4), 4);
}

// A FIELD.DDF record: id, file id, name[20], type, offset, size, decimals, flags.
std::array<uint8_t, kFieldDdfRecordSize> FieldRecord(std::string_view name, uint8_t type, uint16_t offset,
                                                     uint16_t size, uint8_t decimals) {
  std::array<uint8_t, kFieldDdfRecordSize> record{};
  record[0] = 7;
  record[2] = 3;
  std::memset(record.data() + 4, ' ', 20);
  std::memcpy(record.data() + 4, name.data(), std::min<std::size_t>(name.size(), 20));
  record[24] = type;
  std::memcpy(record.data() + 25, &offset, 2);
  std::memcpy(record.data() + 27, &size, 2);
  record[29] = decimals;
  record[30] = 0xFF;
  record[31] = 0xFF;
  return record;
}

struct DescCase {
  const char* name;
  uint8_t type;
  uint16_t size;
  uint16_t fieldType;
  uint16_t subType;
  int16_t units1;
};

void PrintTo(const DescCase& c, std::ostream* os) { *os << c.name; }

class DictionaryDescriptor : public ConversionTest, public ::testing::WithParamInterface<DescCase> {};

TEST_P(DictionaryDescriptor, LargeObjectsAreTypedByName) {
  const DescCase& c = GetParam();
  FLDDesc desc;
  std::memset(&desc, 0xEE, sizeof desc);
  FieldDescFromDictionary(FieldRecord(c.name, c.type, 0, c.size, 0), 1, &desc);
  EXPECT_EQ(+desc.fieldType, c.fieldType);
  EXPECT_EQ(+desc.subType, c.subType);
  EXPECT_EQ(+desc.units1, c.units1);
  EXPECT_EQ(+desc.length, c.size);
}

INSTANTIATE_TEST_SUITE_P(Fields, DictionaryDescriptor,
                         ::testing::Values(DescCase{"PICTURE111", btrNOTE, 500, fldBLOB, fldstGRAPHIC, 0},
                                           DescCase{"DATA222", btrNOTE, 500, fldBLOB, fldstBINARY, 0},
                                           DescCase{"X111222", btrSTRING, 300, fldBLOB, fldstGRAPHIC, 0},
                                           DescCase{"REMARKS", btrNOTE, 500, fldBLOB, fldstMEMO, 499},
                                           DescCase{"COMMENT", btrSTRING, 300, fldBLOB, fldstMEMO, 299},
                                           DescCase{"CODE", btrZSTRING, 256, fldZSTRING, 0, 255},
                                           DescCase{"SHORT111", btrSTRING, 20, fldZSTRING, 0, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FieldDescFromDictionary, FillsEveryMemberAndClearsTheRest) {
  FLDDesc desc;
  std::memset(&desc, 0xEE, sizeof desc);
  auto record = FieldRecord("  AMOUNT", btrDECIMAL, 12, 6, 2);
  record[4 + 15] = 0x01;  // a control character among the padding after the name
  FieldDescFromDictionary(record, 5, &desc);
  EXPECT_EQ(+desc.fieldNumber, 5);
  EXPECT_STREQ(desc.name, "AMOUNT");
  EXPECT_EQ(+desc.fieldType, fldFLOAT);
  EXPECT_EQ(+desc.subType, 0);
  EXPECT_EQ(+desc.units1, 6);
  EXPECT_EQ(+desc.units2, 2);
  EXPECT_EQ(+desc.offset, 12);
  EXPECT_EQ(+desc.length, 6);
  EXPECT_EQ(+desc.nullOffset, 0);
  EXPECT_EQ(+desc.validityCheck, 2u);
  EXPECT_EQ(+desc.rights, 3u);
  EXPECT_EQ(+desc.calculated, 0);
  EXPECT_EQ(+desc.localType, 0);
  EXPECT_EQ(+desc.localSize, 0);
}

TEST(FieldDescFromDictionary, KeepsInnerBlanksAndAllTwentyCharacters) {
  FLDDesc desc{};
  FieldDescFromDictionary(FieldRecord("ABCDEFGHIJ KLMNOPQRS", btrSTRING, 0, 4, 0), 1, &desc);
  EXPECT_STREQ(desc.name, "ABCDEFGHIJ KLMNOPQRS");
}

TEST(FieldDescFromDictionary, WithoutDescriptorDoesNothing) {
  EXPECT_NO_THROW(FieldDescFromDictionary(FieldRecord("A", btrSTRING, 0, 4, 0), 1, nullptr));
}

std::array<uint8_t, kIndexDdfRecordSize> Segment(uint16_t keyNumber, uint16_t flags) {
  std::array<uint8_t, kIndexDdfRecordSize> record{};
  std::memcpy(record.data() + 4, &keyNumber, 2);
  std::memcpy(record.data() + 8, &flags, 2);
  return record;
}

FLDDesc Field(uint16_t number, uint16_t length) {
  FLDDesc field{};
  field.fieldNumber = number;
  field.length = length;
  return field;
}

TEST(AddKeySegment, PrimaryUniqueDescendingKey) {
  IDXDesc index{};
  AddKeySegment(index, Segment(0, 0x0040), Field(3, 4), 1);
  EXPECT_EQ(+index.indexId, 0);
  EXPECT_TRUE(index.primary != 0);
  EXPECT_TRUE(index.unique != 0);
  EXPECT_TRUE(index.descending != 0);
  EXPECT_TRUE(index.maintained != 0);
  EXPECT_FALSE(index.caseInsensitive != 0);
  EXPECT_EQ(+index.keyFieldCount, 1);
  EXPECT_EQ(+index.keyFields[0], 3);
  EXPECT_EQ(+index.keyLength, 4);
  EXPECT_EQ(+index.blockSize, 4);
}

TEST(AddKeySegment, AccumulatesSegmentsOfASecondaryKey) {
  IDXDesc index{};
  AddKeySegment(index, Segment(2, 0x0001), Field(1, 10), 1);
  EXPECT_FALSE(index.unique != 0) << "duplicates allowed";
  AddKeySegment(index, Segment(2, 0x0001 | 0x0040 | 0x0400), Field(4, 2), 2);
  EXPECT_EQ(+index.indexId, 2);
  EXPECT_FALSE(index.primary != 0);
  EXPECT_FALSE(index.unique != 0);
  EXPECT_FALSE(index.descending != 0) << "only the first segment sets descending";
  EXPECT_TRUE(index.caseInsensitive != 0);
  EXPECT_EQ(+index.keyFieldCount, 2);
  EXPECT_EQ(+index.keyFields[1], 4);
  EXPECT_EQ(+index.keyLength, 12);
  EXPECT_EQ(+index.blockSize, 12);
}

}  // namespace
}  // namespace korel::testing
