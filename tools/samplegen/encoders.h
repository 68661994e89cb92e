#pragma once
// Stores a generated value into a field of a record in the field's Btrieve
// storage form (little-endian integers, packed decimals, overpunched
// numerics, Microsoft binary floats, day/month/year dates, ...).
#include <cstdint>
#include <span>

#include "tools/common/schema.h"
#include "tools/samplegen/value.h"

namespace samplegen {

// Writes the field's bytes inside record (which must hold offset + size
// bytes). BIT fields set or clear only their mask bits.
void EncodeField(const tools::SchemaField& field, const Value& value, std::span<uint8_t> record);

// Day number of a date, 1 January of year 1 being day 1.
int64_t DayNumber(int year, int month, int day);

}  // namespace samplegen
