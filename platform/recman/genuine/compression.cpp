#include "platform/recman/genuine/compression.h"

#include "platform/recman/genuine/byte_view.h"

namespace recman::genuine {

std::vector<uint8_t> Decompress(std::span<const uint8_t> stream, std::size_t maxLength) {
  const ByteView in(stream);
  std::vector<uint8_t> out;
  std::size_t i = 0;
  bool literal = true;
  while (i < in.size()) {
    const std::size_t count = in.Le16(i);
    i += 2;
    if (count > maxLength - out.size()) Damaged("compressed record too long");
    if (literal) {
      const auto bytes = in.Sub(i, count);
      out.insert(out.end(), bytes.begin(), bytes.end());
      i += count;
    } else {
      out.insert(out.end(), count, in.U8(i));
      i += 1;
    }
    literal = !literal;
  }
  return out;
}

}  // namespace recman::genuine
