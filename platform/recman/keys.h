#pragma once
// Keys of the record manager: the 16-byte key segment specification, key
// definitions built from it, key extraction from records, null-key rules and
// the comparison that orders every key type.
//
// A key value is the concatenation of its segments' bytes, in segment order,
// exactly as they stand in the record. CompareKeys orders two such values
// segment by segment, each segment by its own type, direction and collation.
// It allocates nothing and is meant for the B+tree's inner loop: a KeyDef
// carries a precomputed comparison plan (built by Finish()).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/recman/status.h"

namespace recman {

// Key flags (the 16-bit word at offset 4 of a segment specification).
inline constexpr uint16_t kKeyDuplicates = 0x0001;
inline constexpr uint16_t kKeyModifiable = 0x0002;
inline constexpr uint16_t kKeyBinary = 0x0004;          // non-extended: unsigned binary, else string
inline constexpr uint16_t kKeyNullAllSegments = 0x0008;  // left out of the index when every segment is null
inline constexpr uint16_t kKeySegmented = 0x0010;        // another segment of the same key follows
inline constexpr uint16_t kKeyAlternateCollation = 0x0020;
inline constexpr uint16_t kKeyDescending = 0x0040;
inline constexpr uint16_t kKeyRepeatingDuplicates = 0x0080;  // also "supplemental" in statistics
inline constexpr uint16_t kKeyExtendedType = 0x0100;
inline constexpr uint16_t kKeyNullAnySegment = 0x0200;  // left out when any segment is null
inline constexpr uint16_t kKeyCaseInsensitive = 0x0400;

// Extended key types (byte 10 of a segment specification).
enum KeyType : uint8_t {
  kTypeString = 0,
  kTypeInteger = 1,
  kTypeFloat = 2,
  kTypeDate = 3,
  kTypeTime = 4,
  kTypeDecimal = 5,
  kTypeMoney = 6,
  kTypeLogical = 7,
  kTypeNumeric = 8,
  kTypeBfloat = 9,
  kTypeLstring = 10,
  kTypeZstring = 11,
  kTypeNote = 12,
  kTypeLvar = 13,
  kTypeUnsignedBinary = 14,
  kTypeAutoIncrement = 15,
  kTypeBit = 16,
  kTypeNumericSts = 17,
  kTypeNumericSa = 18,
  kTypeCurrency = 19,
  kTypeTimestamp = 20,
};
inline constexpr uint8_t kLastKeyType = kTypeTimestamp;

inline constexpr size_t kKeySpecSize = 16;
inline constexpr size_t kMaxKeyLength = 255;
inline constexpr int kMaxKeys = 119;
inline constexpr uint8_t kAcsSignature = 0xAC;

// Status numbers the key functions answer with.
inline constexpr int kStatusDataBufferTooShort = status::kDataBufferTooShort;
inline constexpr int kStatusInvalidKeyCount = status::kInvalidKeyCount;
inline constexpr int kStatusInvalidKeyPosition = 27;
inline constexpr int kStatusInvalidKeyLength = status::kInvalidKeyLength;
inline constexpr int kStatusInconsistentKeyFlags = 45;
inline constexpr int kStatusInvalidAcs = status::kInvalidAcs;
inline constexpr int kStatusInvalidKeyType = 49;

// The 16-byte key segment specification as it stands in a Create or Stat
// buffer and in the data of Create Index.
#pragma pack(push, 1)
struct KeySpecRecord {
  uint16_t position;     // 1-based
  uint16_t length;
  uint16_t flags;
  uint32_t uniqueCount;  // Stat: number of distinct values; reserved elsewhere
  uint8_t extendedType;
  uint8_t nullValue;
  uint16_t reserved;
  uint8_t keyNumber;     // manually assigned key number
  uint8_t acsNumber;
};
#pragma pack(pop)
static_assert(sizeof(KeySpecRecord) == kKeySpecSize);

// An alternate collating sequence: signature 0xAC, an 8-byte name and the
// byte that each byte value sorts as.
#pragma pack(push, 1)
struct Acs {
  uint8_t signature;
  char name[8];
  uint8_t map[256];
};
#pragma pack(pop)
static_assert(sizeof(Acs) == 265);

struct KeySegment {
  uint16_t position = 1;  // 1-based
  uint16_t length = 0;
  uint16_t flags = 0;
  uint8_t type = kTypeString;  // derived from kKeyBinary when the segment is not extended
  uint8_t nullValue = 0;
  uint8_t acsNumber = 0;

  bool extended() const { return (flags & kKeyExtendedType) != 0; }
  bool descending() const { return (flags & kKeyDescending) != 0; }
  bool caseInsensitive() const { return (flags & kKeyCaseInsensitive) != 0; }
  bool usesAcs() const { return (flags & kKeyAlternateCollation) != 0; }
};

// How one segment is compared; built from the segment by KeyDef::Finish().
enum class CompareKind : uint8_t {
  Bytes,       // unsigned bytes left to right
  MappedBytes, // bytes through a 256-byte map (ACS or case folding)
  Signed,      // little-endian two's complement of the segment's length
  Unsigned,    // little-endian unsigned of the segment's length
  Float,       // IEEE single or double
  Date,        // day, month, 16-bit year
  Decimal,     // packed decimal with a sign nibble
  Numeric,     // ASCII digits, sign overpunched on the last
  NumericSts,  // ASCII digits, then a separate sign character
  NumericSa,   // ASCII digits, negative sign folded into the last ('p'..'y')
  Bfloat,      // Microsoft binary floating point, 4 or 8 bytes
  Lstring,     // length byte, then text (mapped when mapIndex >= 0)
  Zstring,     // text up to the first NUL (mapped when mapIndex >= 0)
};

struct SegmentPlan {
  uint32_t offset = 0;  // in the key value
  uint16_t length = 0;
  CompareKind kind = CompareKind::Bytes;
  bool descending = false;
  int16_t mapIndex = -1;  // into KeyDef::maps, or -1
};

struct KeyDef {
  uint8_t number = 0;
  std::vector<KeySegment> segments;
  // Alternate collating sequences this key uses, by the file-wide ACS number.
  std::vector<std::pair<uint8_t, Acs>> acs;

  // Built by Finish(): the comparison plan and the 256-byte maps it uses.
  std::vector<SegmentPlan> plan;
  std::vector<std::array<uint8_t, 256>> maps;

  // Rebuilds the plan; call after changing segments or acs.
  void Finish();

  uint16_t flags() const { return segments.empty() ? 0 : segments.front().flags; }
  bool duplicates() const { return (flags() & kKeyDuplicates) != 0; }
  bool modifiable() const { return (flags() & kKeyModifiable) != 0; }
  bool nullAllSegments() const { return (flags() & kKeyNullAllSegments) != 0; }
  bool nullAnySegment() const { return (flags() & kKeyNullAnySegment) != 0; }
  bool hasNullFlag() const { return nullAllSegments() || nullAnySegment(); }
  size_t totalLength() const;
  // The ACS table of a segment, or nullptr when it uses none or it is missing.
  const Acs* SegmentAcs(size_t segment) const;
};

// Decodes a segment specification. The type of a non-extended segment is
// unsigned binary when kKeyBinary is set and string otherwise.
KeySegment DecodeKeySpec(const KeySpecRecord& spec);
KeySpecRecord EncodeKeySpec(const KeySegment& segment, uint8_t keyNumber, uint32_t uniqueCount = 0);

enum class KeyNumbering : uint8_t {
  Sequential,  // keys numbered 0, 1, 2, ... in the order of the specifications
  FromSpec,    // each key takes the key number byte of its first segment
};

// Reads keyCount keys from consecutive 16-byte specifications (each key's
// segments chained by kKeySegmented). acsArea holds the alternate collating
// sequences that follow the specifications, 265 bytes each, indexed by the
// segments' ACS number. On success returns 0, fills out and, when given,
// stores in specBytesUsed how many bytes of specs the keys took. Errors:
// 26 key count out of range, 22 specs too short, 48 a missing or malformed ACS.
int ParseKeyDefs(std::span<const uint8_t> specs, int keyCount, std::span<const uint8_t> acsArea,
                 std::vector<KeyDef>& out, KeyNumbering numbering = KeyNumbering::Sequential,
                 size_t* specBytesUsed = nullptr);

// Writes the key's segment specifications (16 bytes each) to out; returns
// the bytes written, or 0 when out is too short.
size_t WriteKeySpec(const KeyDef& key, std::span<uint8_t> out, uint32_t uniqueCount = 0);

// 0 when the key can be built on records of the given fixed length, else the
// status: 27 position outside the record, 29 length not allowed for the type
// or key longer than 255 bytes, 49 type that cannot be a key, 45 flags that
// disagree between segments or contradict each other, 48 ACS missing.
int ValidateKeyDef(const KeyDef& key, uint16_t recordLength);

// Copies the key's segments out of a record into out (at least
// totalLength() bytes). False when the record or out is too short.
bool ExtractKey(const KeyDef& key, std::span<const uint8_t> record, std::span<uint8_t> out);

// True when the key value is null under the key's null rule: with
// kKeyNullAllSegments when every segment consists of its null value, with
// kKeyNullAnySegment when any segment does. Keys without either flag are
// never null.
bool IsNullKey(const KeyDef& key, std::span<const uint8_t> keyValue);

// Negative, zero or positive as a sorts before, equal to or after b. Values
// shorter than totalLength() compare their complete segments, then the
// partial one bytewise, then by length.
int CompareKeys(const KeyDef& key, std::span<const uint8_t> a, std::span<const uint8_t> b);

// Autoincrement support for inserts and updates: a segment of type 15 whose
// value in a record is 0 is given the next value of the key.
std::optional<size_t> FindAutoIncrementSegment(const KeyDef& key);
int64_t ReadSegmentInteger(const KeySegment& segment, std::span<const uint8_t> record);
// False when the record is too short or the value does not fit the segment.
bool WriteSegmentInteger(const KeySegment& segment, std::span<uint8_t> record, int64_t value);
int64_t MaxSegmentInteger(const KeySegment& segment);

}  // namespace recman
