#pragma once
// Encodings of the Btrieve number forms, independent of the conversion
// options: each function reports a value that cannot be converted by its
// result (nullopt or false) and leaves the failure rule to the caller. Errors
// that no option hides are thrown (ERangeError, EOverflow).
#include <cstdint>
#include <optional>
#include <span>

namespace korel {

// IEEE single, double and 80-bit extended fields.
// Extended -> 15 significant digits -> double; nullopt when not finite or
// beyond the double range.
std::optional<double> ReadExtended10(std::span<const uint8_t, 10> field);
// Value -> 15 significant digits -> extended; false when not finite.
bool WriteExtended10(double value, std::span<uint8_t, 10> field);
// Value rounded to 7 significant digits, then to the nearest single; false
// (and 0 stored) when it cannot be represented.
bool WriteSingle7(double value, std::span<uint8_t, 4> field);

// Packed decimal: 2n - 1 digits and a sign nibble (0xD negative).
// nullopt when a digit nibble is above 9.
std::optional<double> ReadPackedDecimal(std::span<const uint8_t> field, int decimals);
// false for a value that is not finite or that cannot be formatted with so
// many decimals; ERangeError when the rounded value has
// more than 2n - 1 digits (the field is then zero).
bool WritePackedDecimal(double value, int decimals, std::span<uint8_t> field);

// ASCII digit forms.
enum class TNumericSign {
  Overpunch,     // NUMERIC, NUMERICX: sign folded into the last digit ('{', 'A'..'I', '}', 'J'..'R')
  TrailingSign,  // NUMERICSTS: n - 1 digits and a '+' or '-'
  SignedAscii,   // NUMERICSA: negative last digit + 64 ('p'..'y')
};
inline constexpr std::size_t kMaxNumericDigits = 40;  // longest digit text read
inline constexpr std::size_t kMaxNumericWrite = 39;   // longest field written
std::optional<double> ReadNumeric(TNumericSign form, std::span<const uint8_t> field, int decimals);
// false when the field is longer than 39 bytes, the value is not finite, or its
// digits do not fit the field; the field is then unchanged.
bool WriteNumeric(TNumericSign form, double value, int decimals, std::span<uint8_t> field);

// Microsoft binary floating point, 4 or 8 bytes (exponent bias 129 in the last byte).
// ERangeError for a 4-byte exponent byte of 1.
double ReadBFloat4(std::span<const uint8_t, 4> field);
double ReadBFloat8(std::span<const uint8_t, 8> field);
// ERangeError for values the format cannot hold (and for non-finite values).
void WriteBFloat4(double value, std::span<uint8_t, 4> field);
void WriteBFloat8(double value, std::span<uint8_t, 8> field);

// 6-byte real: exponent byte (bias 129, 0 = zero), 39-bit fraction, sign in bit 7 of byte 5.
double ReadReal6(std::span<const uint8_t, 6> field);
// EOverflow beyond the format's range; false (six zero bytes) for a value that
// is not finite.
bool WriteReal6(double value, std::span<uint8_t, 6> field);

// 10-byte decimal floating point: sign and exponent + 64 in byte 0, 17 BCD digits.
// nullopt when a digit nibble is above 9.
std::optional<double> ReadDecFloat10(std::span<const uint8_t, 10> field);
// false (field unchanged) for values that are not finite or whose decimal
// exponent is 64 or more.
bool WriteDecFloat10(double value, std::span<uint8_t, 10> field);

}  // namespace korel
