#include "platform/recman/options.h"

#include <charconv>
#include <string>

#include "platform/recman/status.h"

namespace recman {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ';' || c == ',' || c == '\r' || c == '\n'; }

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return r;
}

bool ParseNumber(std::string_view s, long long lo, long long hi, long long& out) {
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

int ParseInitOptions(std::string_view text, InitOptions& out) {
  InitOptions o;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsSeparator(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsSeparator(text[i])) ++i;
    std::string_view token = text.substr(start, i - start);
    if (token.empty()) continue;
    // Switches of the form /x:value belong to requesters of other systems
    // and mean nothing here.
    if (token.front() == '/' || token.front() == '-') continue;
    size_t eq = token.find('=');
    if (eq == std::string_view::npos) return status::kInvalidInitOption;
    std::string name = Lower(token.substr(0, eq));
    std::string value = Lower(token.substr(eq + 1));
    long long n = 0;
    if (name == "cache") {
      if (!ParseNumber(value, 64, 16LL << 20, n)) return status::kInvalidInitOption;
      o.pager.cacheBytes = static_cast<size_t>(n) * 1024;
    } else if (name == "sync") {
      if (value == "on" || value == "1" || value == "yes") o.pager.sync = true;
      else if (value == "off" || value == "0" || value == "no") o.pager.sync = false;
      else return status::kInvalidInitOption;
    } else if (name == "lockwait") {
      if (!ParseNumber(value, 0, 600000, n)) return status::kInvalidInitOption;
      o.pager.lockWaitMs = static_cast<int>(n);
    } else {
      return status::kInvalidInitOption;
    }
  }
  out = o;
  return 0;
}

}  // namespace recman
