#include "btrieve/field_types.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "btrieve/btr_conversion_errors.h"
#include "btrieve/btr_conversions_text.h"
#include "btrieve/conversion_options.h"

namespace korel {

namespace {

constexpr uint16_t kKeyFlagDuplicates = 0x0001;
constexpr uint16_t kKeyFlagDescending = 0x0040;
constexpr uint16_t kKeyFlagCaseInsensitive = 0x0400;

constexpr uint16_t kValidityUnknown = 2;
constexpr uint32_t kRightsUnknown = 3;

TLogicalType Typed(uint16_t fieldType, uint16_t size, uint16_t subType = 0) {
  return {fieldType, subType, static_cast<int16_t>(size)};
}

TLogicalType WithUnits(TLogicalType type, int units1) {
  type.units1 = static_cast<int16_t>(units1);
  return type;
}

// INTEGER, UNSIGNED BINARY and AUTOINCREMENT: one logical type per width.
TLogicalType IntegerType(uint16_t typeCode, uint16_t size) {
  const uint16_t subType = typeCode == btrAUTOINCREMENT ? fldstAUTOINC : 0;
  uint16_t fieldType = fldUNKNOWN;
  switch (size) {
    case 1:
      if (typeCode == btrINTEGER) {
        fieldType = ConversionOptions().SmallIntAsByte ? fldUINT16 : fldINT16;
      } else {
        fieldType = typeCode == btrUNSIGNED ? fldUINT16 : fldINT16;
      }
      return {fieldType, subType, 2};
    case 2:
      fieldType = typeCode == btrUNSIGNED ? fldUINT16 : fldINT16;
      break;
    case 4:
      fieldType = typeCode == btrUNSIGNED ? fldUINT32 : fldINT32;
      break;
    case 6:
      fieldType = typeCode == btrINTEGER ? fldUNKNOWN : fldBYTES;
      break;
    case 8:
      fieldType = typeCode == btrUNSIGNED ? fldUINT64 : fldINT64;
      break;
    default:
      break;
  }
  return Typed(fieldType, size, subType);
}

// Text of a fixed-size name with blanks and control characters trimmed at both ends.
std::string_view TrimmedName(std::span<const uint8_t> raw) {
  std::string_view name(reinterpret_cast<const char*>(raw.data()), raw.size());
  auto isPadding = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!name.empty() && isPadding(name.front())) name.remove_prefix(1);
  while (!name.empty() && isPadding(name.back())) name.remove_suffix(1);
  return name;
}

}  // namespace

TLogicalType MapBtrieveType(uint16_t typeCode, uint16_t size) {
  if (size == 0) return {};
  switch (typeCode) {
    case btrSTRING:
      return size <= 255 ? Typed(fldZSTRING, size) : WithUnits(Typed(fldBLOB, size, fldstMEMO), size - 1);
    case btrINTEGER:
    case btrUNSIGNED:
    case btrAUTOINCREMENT:
      return IntegerType(typeCode, size);
    case btrDATE:
    case btrLONGYMD:
    case btrMAGICDATE:
    case btrCTIME:
    case btrMAGICDATE367:
    case btrYMD:
    case btrYYMMDD:
    case btrYYYYMMDD:
    case btrTASPRODATE:
      return Typed(fldDATE, size);
    case btrTIME:
    case btrTASPROTIME:
    case btrMAGICTIME:
      return Typed(fldTIME, size);
    case btrFLOAT:
    case btrDECIMAL:
    case btrNUMERIC:
    case btrBFLOAT:
    case btrNUMERICSTS:
    case btrNUMERICSA:
    case btrBINARY10:
    case btrBINARY01:
    case btrBINARY00:
    case btrNUMERICX:
    case btrMAGICNUM100:
    case btrMAGICNUM100B:
    case btrTASPRONUM:
    case btrTASPRONUMB:
    case btrDECFLOAT10:
    case btrUDECIMAL:
    case btrREAL6:
      return Typed(fldFLOAT, size);
    case btrMONEY:
    case btrCURRENCY:
    case btrVBCURRENCY:
      return Typed(fldFLOAT, size, fldstMONEY);
    case btrLOGICAL:
    case btrBIT:
      return WithUnits(Typed(fldBOOL, size), 4);
    case btrLSTRING:
      return WithUnits(Typed(fldZSTRING, size), size - 1);
    case btrZSTRING:
      if (size == 1) return Typed(fldBYTES, size);
      if (size <= 256) return WithUnits(Typed(fldZSTRING, size), size - 1);
      return WithUnits(Typed(fldBLOB, size, fldstMEMO), size - 1);
    case btrNOTE:
      if (size == 1) return Typed(fldBYTES, size);
      return WithUnits(Typed(fldBLOB, size, fldstMEMO), size - 1);
    case btrLVAR:
      return Typed(fldBYTES, size);
    case btrTIMESTAMP:
    case btrFLOATDATETIME:
      return Typed(fldTIMESTAMP, size);
    default:
      return {};
  }
}

uint16_t BlankClearSize(uint16_t fieldType, uint16_t length) {
  if (fieldType == fldBLOB) return 255;
  if (fieldType == fldFLOAT) return 8;
  return length;
}

void FieldDescFromDictionary(std::span<const uint8_t, kFieldDdfRecordSize> record, uint16_t fieldNumber,
                             FLDDesc* descriptor) {
  if (descriptor == nullptr) return;
  FLDDesc& desc = *descriptor;
  std::memset(&desc, 0, sizeof desc);

  const std::string_view name = TrimmedName(record.subspan<4, 20>());
  const uint8_t typeCode = record[24];
  const auto offset = LoadLE<uint16_t>(record, 25);
  const auto size = LoadLE<uint16_t>(record, 27);
  const uint8_t decimals = record[29];

  const TLogicalType mapped = MapBtrieveType(typeCode, size);
  desc.fieldNumber = fieldNumber;
  desc.fieldType = mapped.fieldType;
  desc.subType = mapped.subType;
  desc.units1 = mapped.units1;
  if (mapped.fieldType == fldBLOB) {
    // Large objects: the field name tells pictures and binary data from memos.
    if (name.find("111") != std::string_view::npos) {
      desc.subType = fldstGRAPHIC;
      desc.units1 = 0;
    } else if (name.find("222") != std::string_view::npos) {
      desc.subType = fldstBINARY;
      desc.units1 = 0;
    }
  }
  desc.length = size;
  desc.units2 = decimals;
  desc.offset = offset;
  desc.validityCheck = kValidityUnknown;
  desc.rights = kRightsUnknown;
  const std::size_t nameLength = std::min(name.size(), kNameSize - 1);
  std::memcpy(desc.name, name.data(), nameLength);
}

void AddKeySegment(IDXDesc& index, std::span<const uint8_t, kIndexDdfRecordSize> segment, const FLDDesc& field,
                   uint16_t segmentOrdinal) {
  const auto keyNumber = LoadLE<uint16_t>(segment, 4);
  const auto flags = LoadLE<uint16_t>(segment, 8);
  if (index.keyFieldCount >= kMaxIndexKeyFields) throw ERangeError();

  index.indexId = keyNumber;
  index.primary = keyNumber == 0;
  index.maintained = 1;
  index.keyFields[index.keyFieldCount] = field.fieldNumber;
  ++index.keyFieldCount;
  index.keyLength = static_cast<uint16_t>(index.keyLength + field.length);
  index.blockSize = index.keyLength;
  if (!index.unique) index.unique = (flags & kKeyFlagDuplicates) == 0;
  if (segmentOrdinal == 1 && !index.descending) index.descending = (flags & kKeyFlagDescending) != 0;
  if (!index.caseInsensitive) index.caseInsensitive = (flags & kKeyFlagCaseInsensitive) != 0;
}

}  // namespace korel
