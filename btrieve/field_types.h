#pragma once
// Btrieve data type codes and their logical field types: the mapping used
// when field descriptors are built from the data dictionary or from a file's
// key definitions, and the accumulation of index descriptors.
#include <cstdint>
#include <span>

#include "engine/engine_records.h"

namespace korel {

// Type codes 0..20 are the record manager's own; 228..255 this library's.
enum TBtrieveType : uint8_t {
  btrSTRING = 0,
  btrINTEGER = 1,
  btrFLOAT = 2,
  btrDATE = 3,
  btrTIME = 4,
  btrDECIMAL = 5,
  btrMONEY = 6,
  btrLOGICAL = 7,
  btrNUMERIC = 8,
  btrBFLOAT = 9,
  btrLSTRING = 10,
  btrZSTRING = 11,
  btrNOTE = 12,
  btrLVAR = 13,
  btrUNSIGNED = 14,
  btrAUTOINCREMENT = 15,
  btrBIT = 16,
  btrNUMERICSTS = 17,
  btrNUMERICSA = 18,
  btrCURRENCY = 19,
  btrTIMESTAMP = 20,
  btrLONGYMD = 228,
  btrBINARY10 = 229,
  btrBINARY01 = 230,
  btrBINARY00 = 231,
  btrNUMERICX = 232,
  btrMAGICDATE = 233,
  btrCTIME = 234,
  btrMAGICNUM100 = 235,
  btrTASPROTIME = 236,
  btrTASPRONUM = 237,
  btrDECFLOAT10 = 238,
  btrMAGICNUM100B = 239,  // second code of MAGICNUM100
  btrMAGICTIME = 240,
  btrMAGICDATE367 = 241,
  btrYMD = 242,
  btrYYMMDD = 243,
  btrYYYYMMDD = 244,
  btrTASPRODATE = 245,
  btrTASPRONUMB = 246,  // second code of TASPRONUM
  btrUDECIMAL = 247,
  btrFLOATDATETIME = 253,
  btrVBCURRENCY = 254,
  btrREAL6 = 255,
};

struct TLogicalType {
  uint16_t fieldType = fldUNKNOWN;
  uint16_t subType = 0;
  int16_t units1 = 0;
};

// Logical type, sub-type and units 1 of a Btrieve field. Codes without a
// logical form, sizes a type cannot have and fields of size 0 give fldUNKNOWN.
// Reads the SmallIntAsByte option (1-byte INTEGER).
TLogicalType MapBtrieveType(uint16_t typeCode, uint16_t size);

// How many bytes of a logical buffer are cleared when a field reads as blank.
uint16_t BlankClearSize(uint16_t fieldType, uint16_t length);

// A FIELD.DDF record: id, file id, 20-character name, type byte, offset,
// size, decimals byte, flags (little-endian, packed).
inline constexpr std::size_t kFieldDdfRecordSize = 32;
// An INDEX.DDF record: file id, field id, key number, segment number, key flags.
inline constexpr std::size_t kIndexDdfRecordSize = 10;

// Fills the descriptor (cleared first) from a dictionary field record; local
// type and size stay 0 for the caller. Nothing happens without a descriptor.
void FieldDescFromDictionary(std::span<const uint8_t, kFieldDdfRecordSize> record, uint16_t fieldNumber,
                             FLDDesc* descriptor);

// Adds one key segment (segments in order, ordinal counted from 1) to the index
// descriptor. A 17th segment raises ERangeError.
void AddKeySegment(IDXDesc& index, std::span<const uint8_t, kIndexDdfRecordSize> segment, const FLDDesc& field,
                   uint16_t segmentOrdinal);

}  // namespace korel
