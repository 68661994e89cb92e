#pragma once
// Btrieve data type codes: names, the sizes each type can have, and which
// types can be key segments. Shared by the description-file and schema
// parsers and the dictionary writer.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tools {

enum BtrType : uint8_t {
  kString = 0, kInteger = 1, kFloat = 2, kDate = 3, kTime = 4, kDecimal = 5, kMoney = 6,
  kLogical = 7, kNumeric = 8, kBfloat = 9, kLstring = 10, kZstring = 11, kNote = 12,
  kLvar = 13, kUnsigned = 14, kAutoIncrement = 15, kBit = 16, kNumericSts = 17,
  kNumericSa = 18, kCurrency = 19, kTimestamp = 20,
};
inline constexpr uint8_t kLastStandardType = kTimestamp;
inline constexpr uint8_t kFirstLibraryType = 228;

// A type by name ("string", "str", "integer", "int", ...) or by its number
// (0..20, 228..247, 253..255); nullopt for anything else.
std::optional<uint8_t> TypeByName(std::string_view name);
// The type's long name ("string", "unsigned", ...), or its number as text.
std::string TypeName(uint8_t code);

// True for the codes a dictionary may carry: 0..20 and the library's own
// 228..247 and 253..255.
bool IsKnownType(uint8_t code);
// "" when a field of this type may have this size and decimals value, else
// what is wrong.
std::string CheckTypeSize(uint8_t code, uint32_t size, uint32_t decimals);
// True when the type can be a key segment of the record manager.
bool IsKeyType(uint8_t code);

}  // namespace tools
