#include "app/conversion/progress.h"

#include <algorithm>
#include <cmath>

namespace conversion {

int64_t FilePercentage(int64_t n, int64_t count) {
  if (count == 0) return 100;
  const long double percentage = static_cast<long double>(n) / static_cast<long double>(count) * 100.0L;
  // The default rounding mode is to nearest, ties to even.
  return static_cast<int64_t>(std::llrint(percentage));
}

int BarPosition(int64_t position) { return static_cast<int>(std::clamp<int64_t>(position, 0, 100)); }

}  // namespace conversion
