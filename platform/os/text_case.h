#pragma once
// Case folding for names that compare ignoring case (registry names, file
// names, resource names). Only ASCII letters fold: names may be UTF-8 (file
// names, the registry file) or single-byte text, and folding other bytes
// would make different UTF-8 names equal.
#include <string>
#include <string_view>

namespace platform {

char FoldCase(char c);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
// Negative, zero or positive like strcmp, comparing folded bytes.
int CompareIgnoringCase(std::string_view a, std::string_view b);
std::string FoldedCopy(std::string_view text);

struct LessIgnoringCase {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return CompareIgnoringCase(a, b) < 0; }
};

}  // namespace platform
