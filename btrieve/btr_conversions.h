#pragma once
// Conversions between the stored bytes of a Btrieve field and the logical
// field value the engine works with:
//   fldZSTRING/fldBLOB  NUL-terminated text      fldDATE  int32 day number (1 Jan 1 = 1)
//   fldBOOL             int16 0 / -1             fldTIME  int32 ms since midnight
//   fldINT16/32/64, fldUINT16/32/64 integers     fldFLOAT double
//   fldTIMESTAMP        double: day number * 86,400,000 + ms
//   fldBYTES            the field's bytes
// The functions keep no state; they read the process-wide conversion options.
#include <cstdint>
#include <span>

namespace korel {

// Reads the field's bytes into the logical value at `destination` (which may
// be null when only blankness is wanted) and sets `blank`, false first. A
// blank field writes nothing. Text destinations hold up to field size + 1 bytes.
// Failures follow ReadFailure; ERangeError and EConvertError pass through.
void BtrieveToLogical(uint16_t typeCode, uint16_t decimals, std::span<const uint8_t> field, void* destination,
                      bool& blank);

// Writes the logical value at `source` into the field's bytes. A null source
// zeroes the field, which reads back as blank where the type has a blank; for
// a BIT field it clears only the field's own mask bits.
// Failures follow WriteFailure; ERangeError and EOverflow pass through.
void LogicalToBtrieve(uint16_t typeCode, uint16_t decimals, const void* source, std::span<uint8_t> field);

}  // namespace korel
