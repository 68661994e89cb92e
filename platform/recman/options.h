#pragma once
// The option text given to WBTRVINIT (syntax in README.md).
#include <string_view>

#include "platform/recman/pager.h"

namespace recman {

struct InitOptions {
  PagerOptions pager;
};

// 0 and the options, or the status for a text that cannot be used.
int ParseInitOptions(std::string_view text, InitOptions& out);

}  // namespace recman
