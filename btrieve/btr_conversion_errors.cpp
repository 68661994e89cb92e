#include "btrieve/btr_conversion_errors.h"

#include <algorithm>
#include <cstring>

#include "btrieve/btrieve_errors.h"
#include "btrieve/conversion_options.h"

namespace korel {

void ReadFailure(void* destination, std::size_t count) {
  if (!ConversionOptions().Read) RaiseStatus(kBtrStatusConversion);
  if (destination != nullptr) std::memset(destination, 0, count);
}

void WriteFailure() {
  if (!ConversionOptions().Write) RaiseStatus(kBtrStatusConversion);
}

void ClearAndFail(std::span<uint8_t> field) {
  std::fill(field.begin(), field.end(), uint8_t{0});
  WriteFailure();
}

}  // namespace korel
