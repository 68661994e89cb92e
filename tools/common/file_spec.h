#pragma once
// What describes a record manager file: record length, page size, file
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

struct FileSpec {
  uint16_t recordLength = 0;
  uint16_t pageSize = 4096;
  uint16_t fileFlags = 0;
  uint32_t recordCount = 0;  // from Stat only
  // The record manager's own key descriptions. A segment's flags leave out
  // "segmented" and "binary": the segment order and the type say those. The
  // comparison plan (KeyDef::Finish) is not built; the tools compare no keys.
  std::vector<recman::KeyDef> keys;
  std::vector<uint32_t> uniqueValues;  // per key, from Stat only
  std::vector<std::array<uint8_t, kAcsSize>> acs;

  bool variable() const { return (fileFlags & kFileVariableLength) != 0; }
};

// The create buffer: the 16-byte file part, the segment specifications of
// every key in order (each segment but a key's last marked "segmented", every
// segment marked as carrying an extended type, key numbers 0, 1, ... in
// order), then the sequences.
std::vector<uint8_t> BuildCreateBuffer(const FileSpec& spec);

// Reads a Stat buffer; false with a reason when it is too short or its key
// chains do not end.
bool ParseStatBuffer(std::span<const uint8_t> stat, FileSpec& out, std::string& error);

}  // namespace tools
