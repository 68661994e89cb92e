#pragma once
// A record manager file's specification: record length, page size, file
// flags, keys with their segments and the alternate collating sequences;
// turned into the create buffer and read back from a Stat buffer.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/recman/keys.h"

namespace tools {

inline constexpr uint16_t kFileVariableLength = 0x0001;
inline constexpr size_t kFileSpecHeaderSize = 16;
inline constexpr size_t kAcsSize = sizeof(recman::Acs);

struct SegmentSpec {
  uint16_t position = 1;  // 1-based
  uint16_t length = 0;
  uint16_t flags = 0;     // key flags without "segmented", which the buffer builder sets
  uint8_t type = 0;       // extended key type
  uint8_t nullValue = 0;
  uint8_t acsNumber = 0;
};

struct KeySpec {
  std::vector<SegmentSpec> segments;
  uint32_t uniqueValues = 0;  // from Stat only
};

struct FileSpec {
  uint16_t recordLength = 0;
  uint16_t pageSize = 4096;
  uint16_t fileFlags = 0;
  uint32_t recordCount = 0;  // from Stat only
  std::vector<KeySpec> keys;
  std::vector<std::array<uint8_t, kAcsSize>> acs;

  bool variable() const { return (fileFlags & kFileVariableLength) != 0; }
};

// The create buffer: the 16-byte file part, the segment specifications of
// every key in order (each segment but a key's last marked "segmented", every
// segment marked as carrying an extended type), then the sequences.
std::vector<uint8_t> BuildCreateBuffer(const FileSpec& spec);

// Reads a Stat buffer; false with a reason when it is too short or its key
// chains do not end.
bool ParseStatBuffer(std::span<const uint8_t> stat, FileSpec& out, std::string& error);

}  // namespace tools
