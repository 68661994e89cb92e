// Key definitions: segment specifications, validation, extraction from
// records, null keys and autoincrement values.
#include "platform/recman/keys.h"

#include <algorithm>
#include <cstring>

namespace recman {
namespace {

bool IsStringSegment(const KeySegment& s) {
  if (!s.extended()) return (s.flags & kKeyBinary) == 0;
  return s.type == kTypeString || s.type == kTypeLstring || s.type == kTypeZstring;
}

// Whether a segment of this type may have this length.
bool LengthAllowed(const KeySegment& s) {
  const uint16_t n = s.length;
  if (!s.extended()) return n >= 1;  // string or binary of any length
  switch (s.type) {
    case kTypeString:
    case kTypeDecimal:
    case kTypeMoney:
    case kTypeNumeric:
    case kTypeNumericSa: return n >= 1;
    case kTypeLstring:
    case kTypeZstring:
    case kTypeNumericSts: return n >= 2;
    case kTypeInteger:
    case kTypeUnsignedBinary: return n == 1 || n == 2 || n == 4 || n == 8;
    case kTypeAutoIncrement: return n == 2 || n == 4 || n == 8;
    case kTypeFloat:
    case kTypeBfloat: return n == 4 || n == 8;
    case kTypeDate:
    case kTypeTime: return n == 4;
    case kTypeLogical: return n == 1 || n == 2;
    case kTypeCurrency:
    case kTypeTimestamp: return n == 8;
    default: return false;
  }
}

bool TypeIsKeyable(uint8_t type) {
  return type <= kLastKeyType && type != kTypeNote && type != kTypeLvar && type != kTypeBit;
}

}  // namespace

size_t KeyDef::totalLength() const {
  size_t n = 0;
  for (const KeySegment& s : segments) n += s.length;
  return n;
}

const Acs* KeyDef::SegmentAcs(size_t segment) const {
  if (segment >= segments.size() || !segments[segment].usesAcs()) return nullptr;
  const uint8_t number = segments[segment].acsNumber;
  for (const auto& [n, table] : acs) {
    if (n == number) return &table;
  }
  return nullptr;
}

KeySegment DecodeKeySpec(const KeySpecRecord& spec) {
  KeySegment s;
  s.position = spec.position;
  s.length = spec.length;
  s.flags = spec.flags;
  s.nullValue = spec.nullValue;
  s.acsNumber = spec.acsNumber;
  if (spec.flags & kKeyExtendedType) {
    s.type = spec.extendedType;
  } else {
    s.type = (spec.flags & kKeyBinary) ? kTypeUnsignedBinary : kTypeString;
  }
  return s;
}

KeySpecRecord EncodeKeySpec(const KeySegment& segment, uint8_t keyNumber, uint32_t uniqueCount) {
  KeySpecRecord r{};
  r.position = segment.position;
  r.length = segment.length;
  r.flags = segment.flags;
  r.uniqueCount = uniqueCount;
  r.extendedType = segment.extended() ? segment.type : 0;
  r.nullValue = segment.nullValue;
  r.keyNumber = keyNumber;
  r.acsNumber = segment.acsNumber;
  return r;
}

int ParseKeyDefs(std::span<const uint8_t> specs, int keyCount, std::span<const uint8_t> acsArea,
                 std::vector<KeyDef>& out, KeyNumbering numbering, size_t* specBytesUsed) {
  if (keyCount < 0 || keyCount > kMaxKeys) return kStatusInvalidKeyCount;
  std::vector<KeyDef> keys;
  keys.reserve(static_cast<size_t>(keyCount));
  size_t pos = 0;
  for (int k = 0; k < keyCount; ++k) {
    KeyDef key;
    uint8_t specNumber = 0;
    for (;;) {
      if (specs.size() < pos + kKeySpecSize) return kStatusDataBufferTooShort;
      KeySpecRecord rec;
      std::memcpy(&rec, specs.data() + pos, kKeySpecSize);
      pos += kKeySpecSize;
      if (key.segments.empty()) specNumber = rec.keyNumber;
      key.segments.push_back(DecodeKeySpec(rec));
      if (!(rec.flags & kKeySegmented)) break;
    }
    key.number = numbering == KeyNumbering::FromSpec ? specNumber : static_cast<uint8_t>(k);
    for (const KeySegment& s : key.segments) {
      if (!s.usesAcs() || !IsStringSegment(s)) continue;
      const bool have = std::any_of(key.acs.begin(), key.acs.end(),
                                    [&](const auto& e) { return e.first == s.acsNumber; });
      if (have) continue;
      const size_t at = size_t{s.acsNumber} * sizeof(Acs);
      if (acsArea.size() < at + sizeof(Acs)) return kStatusInvalidAcs;
      Acs table;
      std::memcpy(&table, acsArea.data() + at, sizeof(Acs));
      if (table.signature != kAcsSignature) return kStatusInvalidAcs;
      key.acs.emplace_back(s.acsNumber, table);
    }
    key.Finish();
    keys.push_back(std::move(key));
  }
  out = std::move(keys);
  if (specBytesUsed) *specBytesUsed = pos;
  return 0;
}

size_t WriteKeySpec(const KeyDef& key, std::span<uint8_t> out, uint32_t uniqueCount) {
  const size_t need = key.segments.size() * kKeySpecSize;
  if (out.size() < need) return 0;
  for (size_t i = 0; i < key.segments.size(); ++i) {
    KeySpecRecord r = EncodeKeySpec(key.segments[i], key.number, uniqueCount);
    // The chain flag follows the segments as they are, whatever was given.
    if (i + 1 < key.segments.size()) {
      r.flags |= kKeySegmented;
    } else {
      r.flags &= static_cast<uint16_t>(~kKeySegmented);
    }
    std::memcpy(out.data() + i * kKeySpecSize, &r, kKeySpecSize);
  }
  return need;
}

int ValidateKeyDef(const KeyDef& key, uint16_t recordLength) {
  if (key.segments.empty()) return kStatusInvalidKeyLength;
  constexpr uint16_t kKeyWide = kKeyDuplicates | kKeyModifiable | kKeyNullAllSegments | kKeyNullAnySegment;
  const uint16_t keyFlags = key.segments.front().flags & kKeyWide;
  if ((keyFlags & kKeyNullAllSegments) && (keyFlags & kKeyNullAnySegment)) {
    return kStatusInconsistentKeyFlags;
  }
  size_t total = 0;
  for (size_t i = 0; i < key.segments.size(); ++i) {
    const KeySegment& s = key.segments[i];
    if ((s.flags & kKeyWide) != keyFlags) return kStatusInconsistentKeyFlags;
    if (s.extended() && !TypeIsKeyable(s.type)) return kStatusInvalidKeyType;
    if (s.position == 0 || size_t{s.position} - 1 + s.length > recordLength) {
      return kStatusInvalidKeyPosition;
    }
    if (!LengthAllowed(s)) return kStatusInvalidKeyLength;
    if (s.usesAcs() && IsStringSegment(s) && !key.SegmentAcs(i)) return kStatusInvalidAcs;
    total += s.length;
  }
  if (total > kMaxKeyLength) return kStatusInvalidKeyLength;
  return 0;
}

bool ExtractKey(const KeyDef& key, std::span<const uint8_t> record, std::span<uint8_t> out) {
  size_t at = 0;
  for (const KeySegment& s : key.segments) {
    if (s.position == 0) return false;
    const size_t from = size_t{s.position} - 1;
    if (from + s.length > record.size() || at + s.length > out.size()) return false;
    std::memcpy(out.data() + at, record.data() + from, s.length);
    at += s.length;
  }
  return true;
}

bool IsNullKey(const KeyDef& key, std::span<const uint8_t> keyValue) {
  if (!key.hasNullFlag() || key.segments.empty()) return false;
  const bool any = key.nullAnySegment();
  size_t at = 0;
  for (const KeySegment& s : key.segments) {
    bool segmentNull = at + s.length <= keyValue.size();
    for (size_t i = 0; segmentNull && i < s.length; ++i) {
      segmentNull = keyValue[at + i] == s.nullValue;
    }
    if (any && segmentNull) return true;
    if (!any && !segmentNull) return false;
    at += s.length;
  }
  return !any;
}

std::optional<size_t> FindAutoIncrementSegment(const KeyDef& key) {
  for (size_t i = 0; i < key.segments.size(); ++i) {
    const KeySegment& s = key.segments[i];
    if (s.extended() && s.type == kTypeAutoIncrement) return i;
  }
  return std::nullopt;
}

int64_t ReadSegmentInteger(const KeySegment& segment, std::span<const uint8_t> record) {
  const size_t n = segment.length;
  if (segment.position == 0 || n == 0 || n > 8 || size_t{segment.position} - 1 + n > record.size()) {
    return 0;
  }
  const uint8_t* p = record.data() + segment.position - 1;
  uint64_t v = 0;
  for (size_t i = n; i-- > 0;) v = (v << 8) | p[i];
  if (n < 8 && (p[n - 1] & 0x80)) v |= ~uint64_t{0} << (8 * n);  // sign-extend
  return static_cast<int64_t>(v);
}

int64_t MaxSegmentInteger(const KeySegment& segment) {
  const size_t n = std::clamp<size_t>(segment.length, 1, 8);
  return static_cast<int64_t>((uint64_t{1} << (8 * n - 1)) - 1);
}

bool WriteSegmentInteger(const KeySegment& segment, std::span<uint8_t> record, int64_t value) {
  const size_t n = segment.length;
  if (segment.position == 0 || n == 0 || n > 8 || size_t{segment.position} - 1 + n > record.size()) {
    return false;
  }
  const int64_t max = MaxSegmentInteger(segment);
  if (value > max || value < -max - 1) return false;
  uint8_t* p = record.data() + segment.position - 1;
  uint64_t v = static_cast<uint64_t>(value);
  for (size_t i = 0; i < n; ++i, v >>= 8) p[i] = static_cast<uint8_t>(v);
  return true;
}

}  // namespace recman
