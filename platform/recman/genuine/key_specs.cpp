#include "platform/recman/genuine/key_specs.h"

#include <algorithm>

namespace recman::genuine {
namespace {

// Old-style keys carry no type code: binary flag or plain string.
uint8_t EffectiveType(uint16_t flags, uint8_t storedType) {
  if (flags & kKeyExtendedType) return storedType;
  return (flags & kKeyBinary) ? kTypeUnsignedBinary : kTypeString;
}

// The one collating sequence a file carries is number 0.
constexpr uint8_t kFileAcsNumber = 0;

bool UsesAcs(const KeyDef& key) {
  return std::any_of(key.segments.begin(), key.segments.end(),
                     [](const KeySegment& s) { return s.usesAcs(); });
}

}  // namespace

KeyInfo ReadKey(const ByteView& header, std::size_t offset, uint16_t positionBias,
                uint8_t keyNumber, std::size_t& segmentsRead) {
  KeyInfo key;
  key.def.number = keyNumber;
  segmentsRead = 0;
  std::size_t totalLength = 0;
  for (;;) {
    if (!header.Contains(offset, kSegmentEntrySize)) Damaged("key segments run past the header");
    if (key.def.segments.size() >= kMaxKeyLength) Damaged("too many key segments");
    const uint16_t flags = header.Le16(offset + 8);
    const uint16_t storedPosition = header.Le16(offset + 20);
    if (storedPosition < positionBias) Damaged("key segment before the record start");
    KeySegment seg;
    seg.position = static_cast<uint16_t>(storedPosition - positionBias + 1);
    seg.length = header.Le16(offset + 22);
    seg.flags = flags;
    seg.type = EffectiveType(flags, header.U8(offset + 28));
    seg.nullValue = header.U8(offset + 29);
    seg.acsNumber = kFileAcsNumber;
    if (seg.length == 0) Damaged("key segment of length zero");
    totalLength += seg.length;
    if (totalLength > kMaxKeyLength) Damaged("key longer than a key can be");
    if (key.def.segments.empty()) {
      key.distinctCount = header.Swapped32(offset + 4);
      key.dupPointerOffset = header.Le16(offset + 18);
    }
    key.def.segments.push_back(seg);
    ++segmentsRead;
    offset += kSegmentEntrySize;
    if (!(flags & kKeySegmented)) break;
  }
  return key;
}

void FinishKeys(std::vector<KeyInfo>& keys, const std::optional<Acs>& acs) {
  for (KeyInfo& key : keys) {
    if (UsesAcs(key.def)) {
      if (!acs) Damaged("key uses an alternate collating sequence the file lacks");
      key.def.acs.emplace_back(kFileAcsNumber, *acs);
    }
    key.def.Finish();
  }
}

std::optional<Acs> ReadAcsPage(const ByteView& file, std::size_t page, std::span<const uint8_t> name) {
  constexpr std::size_t kMarkerAt = 6;
  constexpr std::size_t kNameAt = 7;
  constexpr std::size_t kTableAt = 15;
  Acs acs{};
  if (name.size() != sizeof acs.name || file.U8(page + kMarkerAt) != kAcsSignature) return std::nullopt;
  const auto pageName = file.Sub(page + kNameAt, sizeof acs.name);
  if (!std::equal(name.begin(), name.end(), pageName.begin())) return std::nullopt;
  acs.signature = kAcsSignature;
  std::copy(name.begin(), name.end(), acs.name);
  const auto table = file.Sub(page + kTableAt, sizeof acs.map);
  std::copy(table.begin(), table.end(), acs.map);
  return acs;
}

void CheckKeysFit(const std::vector<KeyInfo>& keys, std::size_t length) {
  for (const KeyInfo& key : keys) {
    for (const KeySegment& seg : key.def.segments) {
      if (static_cast<std::size_t>(seg.position) - 1 + seg.length > length) {
        Damaged("key segment outside the record");
      }
    }
  }
}

}  // namespace recman::genuine
