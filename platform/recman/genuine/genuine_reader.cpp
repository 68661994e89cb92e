#include "platform/recman/genuine/genuine_reader.h"

#include <fstream>
#include <iterator>

#include "platform/recman/genuine/format_error.h"
#include "platform/recman/genuine/pre6_reader.h"
#include "platform/recman/genuine/v6_reader.h"

namespace recman::genuine {

bool LooksGenuineBytes(std::span<const uint8_t> firstBytes) {
  return LooksV6(firstBytes) || LooksPre6(firstBytes);
}

GenuineImage DecodeGenuine(std::vector<uint8_t> file) {
  if (LooksV6(file)) return ReadV6(file);
  if (LooksPre6(file)) return ReadPre6(std::move(file));
  throw FormatError(kStatusNotRecordFile, "not a genuine file");
}

GenuineImage ReadGenuineFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FormatError(kStatusFileNotFound, "cannot open " + path);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Damaged("read error");
  return DecodeGenuine(std::move(bytes));
}

}  // namespace recman::genuine
