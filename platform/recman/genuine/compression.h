#pragma once
// The run-length token stream of compressed records: a literal token
// (16-bit count, then that many bytes) and a run token (16-bit count, then
// one byte repeated count times) alternate, starting with a literal.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace recman::genuine {

// Decodes a whole stream. Raises FormatError on a truncated token or when the
// result would exceed `maxLength` bytes.
std::vector<uint8_t> Decompress(std::span<const uint8_t> stream, std::size_t maxLength);

}  // namespace recman::genuine
