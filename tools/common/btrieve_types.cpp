#include "tools/common/btrieve_types.h"

#include <array>
#include <charconv>

#include "platform/os/text_case.h"

namespace tools {
namespace {

struct TypeNames {
  uint8_t code;
  std::string_view name;
  std::string_view shortName;
};

constexpr std::array<TypeNames, 21> kNames{{
    {kString, "string", "str"},        {kInteger, "integer", "int"},
    {kFloat, "float", "flo"},          {kDate, "date", "dat"},
    {kTime, "time", "tim"},            {kDecimal, "decimal", "dec"},
    {kMoney, "money", "mon"},          {kLogical, "logical", "log"},
    {kNumeric, "numeric", "num"},      {kBfloat, "bfloat", "bfl"},
    {kLstring, "lstring", "lst"},      {kZstring, "zstring", "zst"},
    {kNote, "note", "not"},            {kLvar, "lvar", "lva"},
    {kUnsigned, "unsigned", "uns"},    {kAutoIncrement, "autoincrement", "aut"},
    {kBit, "bit", "bit"},              {kNumericSts, "numericsts", "nst"},
    {kNumericSa, "numericsa", "nsa"},  {kCurrency, "currency", "cur"},
    {kTimestamp, "timestamp", "tst"},
}};

bool OneOf(uint32_t v, std::initializer_list<uint32_t> allowed) {
  for (uint32_t a : allowed)
    if (v == a) return true;
  return false;
}

std::string SizeList(std::string_view sizes) { return "size must be " + std::string(sizes); }

}  // namespace

std::optional<uint8_t> TypeByName(std::string_view name) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  if (ec == std::errc{} && end == name.data() + name.size()) {
    if (value > 255 || !IsKnownType(static_cast<uint8_t>(value))) return std::nullopt;
    return static_cast<uint8_t>(value);
  }
  std::string lower = platform::FoldedCopy(name);
  if (lower == "unsigned binary" || lower == "ubinary") return kUnsigned;
  for (const TypeNames& t : kNames)
    if (lower == t.name || lower == t.shortName) return t.code;
  return std::nullopt;
}

std::string TypeName(uint8_t code) {
  for (const TypeNames& t : kNames)
    if (t.code == code) return std::string(t.name);
  return std::to_string(code);
}

bool IsKnownType(uint8_t code) {
  return code <= kLastStandardType || (code >= kFirstLibraryType && code <= 247) || code >= 253;
}

std::string CheckTypeSize(uint8_t code, uint32_t size, uint32_t decimals) {
  if (!IsKnownType(code)) return "unknown type code " + std::to_string(code);
  if (size == 0) return "size must not be 0";
  if (decimals > 255) return "decimals must be 0 to 255";
  switch (code) {
    case kInteger:
    case kAutoIncrement:
      if (!OneOf(size, {1, 2, 4, 8})) return SizeList("1, 2, 4 or 8");
      break;
    case kUnsigned:
      if (!OneOf(size, {1, 2, 4, 6, 8})) return SizeList("1, 2, 4, 6 or 8");
      break;
    case kFloat:
      if (!OneOf(size, {4, 8, 10})) return SizeList("4, 8 or 10");
      break;
    case kBfloat:
      if (!OneOf(size, {4, 8})) return SizeList("4 or 8");
      break;
    case kDate:
    case kTime:
      if (size != 4) return SizeList("4");
      break;
    case kCurrency:
    case kTimestamp:
    case 253:  // day fraction date/time
      if (size != 8) return SizeList("8");
      break;
    case 255:  // 6-byte real
      if (size != 6) return SizeList("6");
      break;
    case 238:  // 10-byte decimal floating point
      if (size != 10) return SizeList("10");
      break;
    case kLogical:
      if (!OneOf(size, {1, 2, 4})) return SizeList("1, 2 or 4");
      break;
    case kDecimal:
    case kMoney:
      if (size > 10) return "size must be 1 to 10";
      if (decimals > 2 * size - 1) return "more decimals than the field has digits";
      if (code == kMoney && decimals != 2) return "money fields have 2 decimals";
      break;
    case kNumeric:
    case kNumericSa:
      if (size > 39) return "size must be 1 to 39";
      if (decimals > size) return "more decimals than the field has digits";
      break;
    case kNumericSts:
      if (size < 2 || size > 39) return "size must be 2 to 39";
      if (decimals > size - 1) return "more decimals than the field has digits";
      break;
    case kLstring:
      if (size < 2 || size > 256) return "size must be 2 to 256";
      break;
    case kZstring:
      if (size < 2) return "size must be at least 2";
      break;
    case kBit:
      if (size != 1) return SizeList("1");
      if (decimals == 0) return "a bit field needs its mask (1 to 255) as decimals";
      break;
    default:
      break;
  }
  if (size > 65535) return "size must be at most 65535";
  return "";
}

bool IsKeyType(uint8_t code) {
  return code <= kLastStandardType && code != kNote && code != kLvar && code != kBit;
}

}  // namespace tools
