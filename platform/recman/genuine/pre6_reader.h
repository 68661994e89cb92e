#pragma once
// Decoder of pre-6 genuine files (3.x, 4.x and 5.x engines): physical pages
// only, page 0 the file control record.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/recman/genuine/genuine_image.h"

namespace recman::genuine {

// True when the first bytes carry the pre-6 signature: four zero bytes and a
// page size (multiple of 512 up to 4096) at offset 8.
bool LooksPre6(std::span<const uint8_t> firstBytes);

// Decodes the whole file. Raises FormatError (status 2) when any check fails:
// impossible header values, broken chains, or a recovered record count that
// differs from the header's.
GenuineImage ReadPre6(std::vector<uint8_t> file);

}  // namespace recman::genuine
