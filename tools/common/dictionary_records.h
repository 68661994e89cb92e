#pragma once
// The records of the dictionary files FILE.DDF (97 bytes), FIELD.DDF (32),
// INDEX.DDF (10) and FIELDEXT.DDF (8). Names and locations are padded with
// blanks; integers are little-endian.
#include <cstdint>

namespace tools {

inline constexpr char kDictionaryOwner[] = "..QX....";
inline constexpr uint8_t kFileFlagDictionary = 0x10;  // entry describes a dictionary file
inline constexpr size_t kTableNameSize = 20;
inline constexpr size_t kLocationSize = 64;
inline constexpr size_t kLocationUsed = 63;
inline constexpr size_t kFieldNameSize = 20;

#pragma pack(push, 1)
struct FileDdfRecord {
  uint16_t fileId;
  char name[kTableNameSize];
  char location[kLocationSize];
  uint8_t flags;
  uint8_t reserved[10];
};
struct FieldDdfRecord {
  uint16_t fieldId;
  uint16_t fileId;
  char name[kFieldNameSize];
  uint8_t dataType;
  uint16_t offset;
  uint16_t size;
  uint8_t decimals;
  uint16_t flags;
};
struct IndexDdfRecord {
  uint16_t fileId;
  uint16_t fieldId;
  uint16_t keyNumber;
  uint16_t segmentNumber;
  uint16_t flags;
};
struct FieldExtDdfRecord {
  uint16_t fileId;
  uint16_t fieldId;
  uint16_t extendedType;
  uint16_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(FileDdfRecord) == 97);
static_assert(sizeof(FieldDdfRecord) == 32);
static_assert(sizeof(IndexDdfRecord) == 10);
static_assert(sizeof(FieldExtDdfRecord) == 8);

}  // namespace tools
