#include "btrieve/btr_conversions_external.h"

#include <string>

#include "engine/korel_errors.h"

namespace korel {

namespace {

[[noreturn]] void RaiseUnavailable(uint16_t typeCode) {
  RaiseEngineErrorMsg(DBIERR_CANTLOADLIBRARY,
                      "External conversion library not available for Btrieve type " + std::to_string(typeCode));
}

}  // namespace

bool IsExternalConversionType(uint16_t typeCode) {
  return (typeCode >= 228 && typeCode <= 231) || (typeCode >= 233 && typeCode <= 237) ||
         (typeCode >= 239 && typeCode <= 247) || typeCode == 254;
}

void ExternalToLogical(uint16_t typeCode, uint16_t /*decimals*/, std::span<const uint8_t> /*field*/,
                       void* /*destination*/) {
  RaiseUnavailable(typeCode);
}

void LogicalToExternal(uint16_t typeCode, uint16_t /*decimals*/, const void* /*source*/, std::span<uint8_t> /*field*/) {
  RaiseUnavailable(typeCode);
}

}  // namespace korel
