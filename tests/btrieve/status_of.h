#pragma once
// The Btrieve status an operation raises, 0 when it returns normally (or
// raises something other than a Btrieve status error).
#include <cstdint>

#include "btrieve/btrieve_errors.h"

namespace korel::testing {

template <class F>
std::int32_t StatusOf(F&& operation) {
  try {
    operation();
  } catch (const EBtrieveEngineError& e) {
    return e.Status();
  }
  return 0;
}

}  // namespace korel::testing
