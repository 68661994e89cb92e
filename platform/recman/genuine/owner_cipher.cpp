#include "platform/recman/genuine/owner_cipher.h"

namespace recman::genuine {

void DecryptPages(std::vector<uint8_t>& file, uint16_t pageSize,
                  std::span<const uint8_t, kOwnerBlockSize> ownerBlock) {
  for (std::size_t o = pageSize; o < file.size(); ++o) {
    const std::size_t zone = ((o % pageSize) >> 8) % (kOwnerBlockSize / 2);
    file[o] ^= ownerBlock[2 * zone + (o & 1)];
  }
}

}  // namespace recman::genuine
