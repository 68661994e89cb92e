#pragma once
// Recognising and decoding a genuine file of either generation.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/recman/genuine/genuine_image.h"

namespace recman::genuine {

// Bytes needed to recognise a file.
inline constexpr std::size_t kSignatureBytes = 0x0A;

bool LooksGenuineBytes(std::span<const uint8_t> firstBytes);

// Decodes a whole file held in memory. Raises FormatError on refusal.
GenuineImage DecodeGenuine(std::vector<uint8_t> file);

// Reads the file at `path` (never writing it) and decodes it.
GenuineImage ReadGenuineFile(const std::string& path);

}  // namespace recman::genuine
