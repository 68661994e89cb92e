#pragma once
// Failures of the field conversions that are not Btrieve status errors. They
// are deliberately outside the engine error family: the conversion options do
// not turn them into cleared values, and the call layer lets them pass.
#include <cstdint>
#include <span>
#include <stdexcept>

namespace korel {

// A value or count outside what the target can hold ("Range check error").
class ERangeError : public std::range_error {
public:
  ERangeError() : std::range_error("Range check error") {}
};

// A text or date that cannot be converted ("Invalid argument to date encode").
class EConvertError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// A floating-point result beyond the target format ("Floating point overflow").
class EOverflow : public std::overflow_error {
public:
  EOverflow() : std::overflow_error("Floating point overflow") {}
};

// The two failure rules shared by every conversion. The error raised is the
// Btrieve status error kBtrStatusConversion (2999).
// Read option on: `count` zero bytes are written at the destination (when
// there is one) and the call returns; off: the status error is raised.
void ReadFailure(void* destination, std::size_t count);
// Write option on: nothing happens; off: the status 2999 error is raised.
void WriteFailure();
// Zeroes the field, then applies WriteFailure.
void ClearAndFail(std::span<uint8_t> field);

}  // namespace korel
