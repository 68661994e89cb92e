#pragma once
// Shared pieces of the record manager's fuzz harnesses: a scratch folder, a
// small valid file to start from, and calls with buffers of exactly the
// length the call declares (so that AddressSanitizer sees any access beyond it).
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/recman/keys.h"
#include "platform/recman/wbtrv32.h"

namespace fuzz {

inline constexpr uint16_t kRecordLength = 40;

inline const std::string& ScratchDir() {
  static const std::string dir = [] {
    std::string d = std::filesystem::temp_directory_path() / ("korel-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// A path in a zero-filled 255-byte key buffer, as Open and Create take it.
inline std::array<char, 255> PathKey(const std::string& path) {
  std::array<char, 255> key{};
  std::memcpy(key.data(), path.data(), std::min(path.size(), key.size() - 1));
  return key;
}

struct Block {
  std::array<uint8_t, 128> pos{};
  std::array<uint8_t, 255> key{};

  int Call(uint16_t op, std::vector<uint8_t>& data, int8_t keyNumber) {
    uint32_t len = static_cast<uint32_t>(data.size());
    return BTRCALL(op, pos.data(), data.empty() ? nullptr : data.data(), &len, key.data(), 255, keyNumber);
  }
};

// Creates path with two keys: key 0 a unique 4-byte integer at 1, key 1 a
// case-insensitive 10-byte string at 5 with duplicates; count records.
inline bool MakeTemplateFile(const std::string& path, int count) {
  std::vector<uint8_t> spec(16 + 2 * recman::kKeySpecSize, 0);
  const uint16_t recordLength = kRecordLength, pageSize = 1024, keys = 2;
  std::memcpy(&spec[0], &recordLength, 2);
  std::memcpy(&spec[2], &pageSize, 2);
  std::memcpy(&spec[4], &keys, 2);
  recman::KeyDef id, name;
  recman::KeySegment s;
  s.position = 1;
  s.length = 4;
  s.flags = recman::kKeyExtendedType | recman::kKeyModifiable;
  s.type = recman::kTypeInteger;
  id.segments = {s};
  name.number = 1;
  s.position = 5;
  s.length = 10;
  s.flags = recman::kKeyExtendedType | recman::kKeyDuplicates | recman::kKeyModifiable | recman::kKeyCaseInsensitive;
  s.type = recman::kTypeString;
  name.segments = {s};
  recman::WriteKeySpec(id, std::span(spec).subspan(16, 16));
  recman::WriteKeySpec(name, std::span(spec).subspan(32, 16));

  Block b;
  auto key = PathKey(path);
  std::memcpy(b.key.data(), key.data(), key.size());
  if (b.Call(B_CREATE, spec, 0) != 0) return false;
  std::vector<uint8_t> none;
  if (b.Call(B_OPEN, none, 0) != 0) return false;
  std::vector<uint8_t> rec(kRecordLength);
  for (int i = 0; i < count; ++i) {
    const int32_t v = i * 7 - 50;
    std::memcpy(rec.data(), &v, 4);
    std::snprintf(reinterpret_cast<char*>(rec.data() + 4), 11, "name%06d", i % 5);
    for (size_t j = 14; j < rec.size(); ++j) rec[j] = static_cast<uint8_t>(i + j);
    if (b.Call(B_INSERT, rec, 0) != 0) return false;
  }
  return b.Call(B_CLOSE, none, 0) == 0;
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace fuzz
