#pragma once
// Progress arithmetic of the run.
#include <cstdint>

namespace conversion {

// n divided by count, times 100, in extended precision, rounded to the
// nearest integer with halves going to the even neighbour (12.5 gives 12,
// 37.5 gives 38). A count of 0 gives 100 rather than dividing by zero; a
// negative count gives a negative result.
int64_t FilePercentage(int64_t n, int64_t count);

// A position as a bar shows it: clamped to 0..100.
int BarPosition(int64_t position);

}  // namespace conversion
