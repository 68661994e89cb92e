#include "tools/common/file_spec.h"

#include <algorithm>
#include <cstring>

namespace tools {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint16_t Get16(std::span<const uint8_t> in, size_t at) {
  return static_cast<uint16_t>(in[at] | (in[at + 1] << 8));
}

}  // namespace

std::vector<uint8_t> BuildCreateBuffer(const FileSpec& spec) {
  size_t segments = 0;
  for (const KeySpec& k : spec.keys) segments += k.segments.size();
  std::vector<uint8_t> out(kFileSpecHeaderSize + segments * recman::kKeySpecSize + spec.acs.size() * kAcsSize);
  Put16(out, 0, spec.recordLength);
  Put16(out, 2, spec.pageSize);
  Put16(out, 4, static_cast<uint16_t>(spec.keys.size()));
  Put16(out, 10, spec.fileFlags);
  size_t at = kFileSpecHeaderSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const auto& segs = spec.keys[k].segments;
    for (size_t s = 0; s < segs.size(); ++s) {
      recman::KeySpecRecord r{};
      r.position = segs[s].position;
      r.length = segs[s].length;
      r.flags = static_cast<uint16_t>((segs[s].flags & ~recman::kKeySegmented) | recman::kKeyExtendedType);
      if (s + 1 < segs.size()) r.flags |= recman::kKeySegmented;
      r.extendedType = segs[s].type;
      r.nullValue = segs[s].nullValue;
      r.keyNumber = static_cast<uint8_t>(k);
      r.acsNumber = segs[s].acsNumber;
      std::memcpy(out.data() + at, &r, sizeof r);
      at += sizeof r;
    }
  }
  for (const auto& table : spec.acs) {
    std::memcpy(out.data() + at, table.data(), table.size());
    at += table.size();
  }
  return out;
}

bool ParseStatBuffer(std::span<const uint8_t> stat, FileSpec& out, std::string& error) {
  if (stat.size() < kFileSpecHeaderSize) {
    error = "the statistics are shorter than 16 bytes";
    return false;
  }
  FileSpec spec;
  spec.recordLength = Get16(stat, 0);
  spec.pageSize = Get16(stat, 2);
  const int keyCount = stat[4];
  std::memcpy(&spec.recordCount, stat.data() + 6, 4);
  spec.fileFlags = Get16(stat, 10);
  size_t at = kFileSpecHeaderSize;
  int maxAcs = -1;
  for (int k = 0; k < keyCount; ++k) {
    KeySpec key;
    bool more = true;
    while (more) {
      if (at + recman::kKeySpecSize > stat.size()) {
        error = "the statistics end inside key " + std::to_string(k);
        return false;
      }
      recman::KeySpecRecord r{};
      std::memcpy(&r, stat.data() + at, sizeof r);
      at += sizeof r;
      more = (r.flags & recman::kKeySegmented) != 0;
      SegmentSpec s;
      s.position = r.position;
      s.length = r.length;
      s.flags = static_cast<uint16_t>(r.flags & ~recman::kKeySegmented);
      s.type = (r.flags & recman::kKeyExtendedType) ? r.extendedType
               : (r.flags & recman::kKeyBinary)     ? static_cast<uint8_t>(recman::kTypeUnsignedBinary)
                                                    : static_cast<uint8_t>(recman::kTypeString);
      s.flags = static_cast<uint16_t>(s.flags & ~recman::kKeyBinary);
      s.nullValue = r.nullValue;
      s.acsNumber = r.acsNumber;
      if (key.segments.empty()) key.uniqueValues = r.uniqueCount;
      if (s.flags & recman::kKeyAlternateCollation) maxAcs = std::max<int>(maxAcs, s.acsNumber);
      key.segments.push_back(s);
    }
    spec.keys.push_back(std::move(key));
  }
  for (int a = 0; a <= maxAcs; ++a) {
    if (at + kAcsSize > stat.size()) break;  // Stat may leave out the sequences
    std::array<uint8_t, kAcsSize> table{};
    std::memcpy(table.data(), stat.data() + at, kAcsSize);
    spec.acs.push_back(table);
    at += kAcsSize;
  }
  out = std::move(spec);
  return true;
}

}  // namespace tools
