#pragma once
// Packed record layouts the engine exchanges with its callers and drivers,
// and the logical field type codes. Every layout is byte-exact: callers copy
// these records as raw memory, so sizes and member offsets are checked below.
#include <cstddef>
#include <cstdint>

namespace korel {

// 16-bit boolean as stored in the records: 0 = false, any other value = true.
using Bool16 = std::uint16_t;

// Short-text capacities, terminating zero included.
inline constexpr std::size_t kNameSize = 32;        // 31 characters
inline constexpr std::size_t kTableNameSize = 261;  // 260 characters
inline constexpr std::size_t kPathSize = 261;       // 260 characters
inline constexpr std::size_t kExtSize = 4;          // 3 characters

// ---------------------------------------------------------------------------
// Logical field types and sub-types.

inline constexpr std::uint16_t fldUNKNOWN = 0;
inline constexpr std::uint16_t fldZSTRING = 1;  // zero-terminated string
inline constexpr std::uint16_t fldDATE = 2;     // 32-bit day number, 1 Jan year 1 = day 1
inline constexpr std::uint16_t fldBLOB = 3;
inline constexpr std::uint16_t fldBOOL = 4;  // 16-bit 0 or -1
inline constexpr std::uint16_t fldINT16 = 5;
inline constexpr std::uint16_t fldINT32 = 6;
inline constexpr std::uint16_t fldFLOAT = 7;  // 64-bit floating point
inline constexpr std::uint16_t fldBCD = 8;
inline constexpr std::uint16_t fldBYTES = 9;
inline constexpr std::uint16_t fldTIME = 10;       // milliseconds since midnight
inline constexpr std::uint16_t fldTIMESTAMP = 11;  // double: day number * 86,400,000 + ms
inline constexpr std::uint16_t fldUINT16 = 12;
inline constexpr std::uint16_t fldUINT32 = 13;
inline constexpr std::uint16_t fldINT64 = 18;
inline constexpr std::uint16_t fldUINT64 = 19;

inline constexpr std::uint16_t fldstMONEY = 21;
inline constexpr std::uint16_t fldstMEMO = 22;
inline constexpr std::uint16_t fldstBINARY = 23;
inline constexpr std::uint16_t fldstGRAPHIC = 26;
inline constexpr std::uint16_t fldstAUTOINC = 29;

// Field rights and validity states a driver may report in FLDDesc.
inline constexpr std::uint32_t fldrREADONLY = 1;

#pragma pack(push, 1)

// ---------------------------------------------------------------------------
// Field descriptor, 62 bytes. The last two words carry the driver's own type
// code of the stored field and its stored size.
struct FLDDesc {
  std::uint16_t fieldNumber;    // 1-based position in the table
  char name[kNameSize];         // zero-terminated, at most 31 characters
  std::uint16_t fieldType;      // logical type (fld...)
  std::uint16_t subType;        // logical sub-type (fldst...)
  std::int16_t units1;          // precision or logical length
  std::int16_t units2;          // decimals
  std::uint16_t offset;         // byte offset in the physical record
  std::uint16_t length;         // length of the logical value
  std::uint16_t nullOffset;     // offset of the null flag in the buffer, 0 = none
  std::uint32_t validityCheck;  // 0 in the base
  std::uint32_t rights;         // 0 in the base; fldrREADONLY makes the field read-only
  std::uint16_t calculated;     // unused, 0
  std::uint16_t localType;      // driver's type code of the stored field
  std::uint16_t localSize;      // stored size in bytes
};

// ---------------------------------------------------------------------------
// Cursor properties, 427 bytes.
struct CURProps {
  char tableName[kTableNameSize];
  std::uint16_t fileNameSize;
  char tableType[kNameSize];
  std::uint16_t fieldCount;
  std::uint16_t recordSize;
  std::uint16_t recordBufferSize;
  std::uint16_t keySize;
  std::uint16_t indexCount;
  std::uint16_t validityCheckCount;
  std::uint16_t referentialCheckCount;
  std::uint16_t bookmarkSize;
  Bool16 bookmarkStable;
  std::uint32_t openMode;
  std::uint32_t shareMode;
  Bool16 indexed;
  std::int16_t sequenceNumbers;  // -1 = none
  Bool16 softDeletes;
  Bool16 deletedOn;
  std::uint16_t referenceRange;
  std::uint32_t translationMode;
  std::uint16_t restructureVersion;
  Bool16 unidirectional;
  std::uint16_t privateRights;
  std::uint16_t reserved1;
  std::uint16_t familyRights;
  std::uint16_t passwordCount;
  std::uint16_t codePage;
  Bool16 isProtected;
  std::uint16_t tableLevel;
  char languageDriver[kNameSize];
  Bool16 fieldMap;
  std::uint16_t blockSize;
  Bool16 strictIntegrity;
  std::uint16_t filterCount;
  Bool16 temporaryTable;
  std::uint16_t reserved[16];
};

// ---------------------------------------------------------------------------
// Index descriptor, 893 bytes.
inline constexpr std::size_t kMaxIndexKeyFields = 16;
inline constexpr std::size_t kKeyExpressionSize = 221;

struct IDXDesc {
  char indexName[kTableNameSize];
  std::uint16_t indexId;
  char tagName[kNameSize];
  char format[kNameSize];
  Bool16 primary;
  Bool16 unique;
  Bool16 descending;
  Bool16 maintained;
  Bool16 subset;
  Bool16 expressionIndex;
  std::uint16_t cost;
  std::uint16_t keyFieldCount;
  std::uint16_t keyLength;
  Bool16 outOfDate;
  std::uint16_t keyExpressionType;
  std::uint16_t keyFields[kMaxIndexKeyFields];
  char keyExpression[kKeyExpressionSize];
  char keyCondition[kKeyExpressionSize];
  Bool16 caseInsensitive;
  std::uint16_t blockSize;
  std::uint16_t restrictionNumber;
  Bool16 fieldDescending[kMaxIndexKeyFields];
  std::uint16_t reserved[16];
};

// ---------------------------------------------------------------------------
// Record properties, 14 bytes.
inline constexpr std::uint16_t recstUNMODIFIED = 0;
inline constexpr std::uint16_t recstMODIFIED = 1;
inline constexpr std::uint16_t recstINSERTED = 2;
inline constexpr std::uint16_t recstDELETED = 3;

struct RECProps {
  std::uint32_t sequenceNumber;
  std::uint32_t physicalRecordNumber;
  std::uint16_t status;  // recst...
  Bool16 sequenceNumberChanged;
  Bool16 deleteFlag;
};

// ---------------------------------------------------------------------------
// Table description row of a table list, 574 bytes; the extended row adds 52
// bytes that this system does not fill.
struct TBLDesc {
  char name[kTableNameSize];
  char fileName[kPathSize];
  char extension[kExtSize];
  char type[kNameSize];
  std::uint32_t date;
  std::uint32_t time;
  Bool16 system;
  Bool16 view;
  Bool16 recordStructure;
  std::uint8_t reserved[2];
};

struct TBLDescExt {
  TBLDesc base;
  std::uint8_t extended[52];
};

#pragma pack(pop)

static_assert(sizeof(FLDDesc) == 62);
static_assert(offsetof(FLDDesc, fieldNumber) == 0);
static_assert(offsetof(FLDDesc, name) == 2);
static_assert(offsetof(FLDDesc, fieldType) == 34);
static_assert(offsetof(FLDDesc, subType) == 36);
static_assert(offsetof(FLDDesc, units1) == 38);
static_assert(offsetof(FLDDesc, units2) == 40);
static_assert(offsetof(FLDDesc, offset) == 42);
static_assert(offsetof(FLDDesc, length) == 44);
static_assert(offsetof(FLDDesc, nullOffset) == 46);
static_assert(offsetof(FLDDesc, validityCheck) == 48);
static_assert(offsetof(FLDDesc, rights) == 52);
static_assert(offsetof(FLDDesc, calculated) == 56);
static_assert(offsetof(FLDDesc, localType) == 58);
static_assert(offsetof(FLDDesc, localSize) == 60);

static_assert(sizeof(CURProps) == 427);
static_assert(offsetof(CURProps, fileNameSize) == 261);
static_assert(offsetof(CURProps, tableType) == 263);
static_assert(offsetof(CURProps, fieldCount) == 295);
static_assert(offsetof(CURProps, recordSize) == 297);
static_assert(offsetof(CURProps, recordBufferSize) == 299);
static_assert(offsetof(CURProps, keySize) == 301);
static_assert(offsetof(CURProps, indexCount) == 303);
static_assert(offsetof(CURProps, bookmarkSize) == 309);
static_assert(offsetof(CURProps, bookmarkStable) == 311);
static_assert(offsetof(CURProps, openMode) == 313);
static_assert(offsetof(CURProps, shareMode) == 317);
static_assert(offsetof(CURProps, indexed) == 321);
static_assert(offsetof(CURProps, sequenceNumbers) == 323);
static_assert(offsetof(CURProps, translationMode) == 331);
static_assert(offsetof(CURProps, unidirectional) == 337);
static_assert(offsetof(CURProps, privateRights) == 339);
static_assert(offsetof(CURProps, languageDriver) == 353);
static_assert(offsetof(CURProps, blockSize) == 387);
static_assert(offsetof(CURProps, filterCount) == 391);
static_assert(offsetof(CURProps, temporaryTable) == 393);
static_assert(offsetof(CURProps, reserved) == 395);

static_assert(sizeof(IDXDesc) == 893);
static_assert(offsetof(IDXDesc, indexId) == 261);
static_assert(offsetof(IDXDesc, tagName) == 263);
static_assert(offsetof(IDXDesc, format) == 295);
static_assert(offsetof(IDXDesc, primary) == 327);
static_assert(offsetof(IDXDesc, cost) == 339);
static_assert(offsetof(IDXDesc, keyFieldCount) == 341);
static_assert(offsetof(IDXDesc, keyLength) == 343);
static_assert(offsetof(IDXDesc, keyFields) == 349);
static_assert(offsetof(IDXDesc, keyExpression) == 381);
static_assert(offsetof(IDXDesc, keyCondition) == 602);
static_assert(offsetof(IDXDesc, caseInsensitive) == 823);
static_assert(offsetof(IDXDesc, blockSize) == 825);
static_assert(offsetof(IDXDesc, restrictionNumber) == 827);
static_assert(offsetof(IDXDesc, fieldDescending) == 829);
static_assert(offsetof(IDXDesc, reserved) == 861);

static_assert(sizeof(RECProps) == 14);
static_assert(offsetof(RECProps, physicalRecordNumber) == 4);
static_assert(offsetof(RECProps, status) == 8);
static_assert(offsetof(RECProps, deleteFlag) == 12);

static_assert(sizeof(TBLDesc) == 574);
static_assert(offsetof(TBLDesc, fileName) == 261);
static_assert(offsetof(TBLDesc, extension) == 522);
static_assert(offsetof(TBLDesc, type) == 526);
static_assert(offsetof(TBLDesc, date) == 558);
static_assert(sizeof(TBLDescExt) == 626);

}  // namespace korel
