#pragma once
// Field forms that only the external conversion library understands (type
// codes 228 to 231, 233 to 237, 239 to 247 and 254). The blank and all-zero
// tests have been made by the caller; these functions convert the rest.
#include <cstdint>
#include <span>

namespace korel {

// True for the type codes that are converted through the external library.
bool IsExternalConversionType(uint16_t typeCode);

// Until the external conversion library is bound, both raise the engine
// error DBIERR_CANTLOADLIBRARY naming the type code.
void ExternalToLogical(uint16_t typeCode, uint16_t decimals, std::span<const uint8_t> field, void* destination);
void LogicalToExternal(uint16_t typeCode, uint16_t decimals, const void* source, std::span<uint8_t> field);

}  // namespace korel
