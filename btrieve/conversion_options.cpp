#include "btrieve/conversion_options.h"

#include "platform/os/regional.h"

namespace korel {

namespace {

int32_t& BiasStorage() {
  static int32_t bias = [] {
    const platform::TimeZoneBias tz = platform::CurrentTimeZoneBias();
    return static_cast<int32_t>(tz.bias + tz.daylightBias);
  }();
  return bias;
}

}  // namespace

TConversionOptions& ConversionOptions() {
  static TConversionOptions options;
  return options;
}

int32_t TimeZoneBias() { return BiasStorage(); }

void SetTimeZoneBias(int32_t minutes) { BiasStorage() = minutes; }

}  // namespace korel
