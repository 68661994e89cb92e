#include "tools/common/file_spec.h"

#include <algorithm>
#include <cstring>

#include "platform/recman/bytes.h"

namespace tools {
std::vector<uint8_t> BuildCreateBuffer(const FileSpec& spec) {
  size_t segments = 0;
  for (const recman::KeyDef& k : spec.keys) segments += k.segments.size();
  std::vector<uint8_t> out(kFileSpecHeaderSize + segments * recman::kKeySpecSize + spec.acs.size() * kAcsSize);
  recman::Put16(out.data() + 0, spec.recordLength);
  recman::Put16(out.data() + 2, spec.pageSize);
  recman::Put16(out.data() + 4, static_cast<uint16_t>(spec.keys.size()));
  recman::Put16(out.data() + 10, spec.fileFlags);
  size_t at = kFileSpecHeaderSize;
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    recman::KeyDef key = spec.keys[k];
    key.number = static_cast<uint8_t>(k);
    for (recman::KeySegment& seg : key.segments) seg.flags |= recman::kKeyExtendedType;
    at += recman::WriteKeySpec(key, std::span<uint8_t>(out).subspan(at));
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
  spec.recordLength = recman::Get16(stat.data() + 0);
  spec.pageSize = recman::Get16(stat.data() + 2);
  const int keyCount = stat[4];
  spec.recordCount = recman::Get32(stat.data() + 6);
  spec.fileFlags = recman::Get16(stat.data() + 10);
  size_t at = kFileSpecHeaderSize;
  int maxAcs = -1;
  for (int k = 0; k < keyCount; ++k) {
    recman::KeyDef key;
    key.number = static_cast<uint8_t>(k);
    uint32_t uniqueValues = 0;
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
      if (key.segments.empty()) uniqueValues = r.uniqueCount;
      recman::KeySegment s = recman::DecodeKeySpec(r);
      s.flags = static_cast<uint16_t>(s.flags & ~(recman::kKeySegmented | recman::kKeyBinary));
      if (s.usesAcs()) maxAcs = std::max<int>(maxAcs, s.acsNumber);
      key.segments.push_back(s);
    }
    spec.keys.push_back(std::move(key));
    spec.uniqueValues.push_back(uniqueValues);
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
