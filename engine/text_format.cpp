#include "engine/text_format.h"

namespace korel {

std::string FormatIntText(std::string_view format, int64_t value, std::string_view text) {
  std::string out;
  out.reserve(format.size() + text.size() + 20);
  bool numberDone = false;
  bool textDone = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '%' && i + 1 < format.size()) {
      const char next = format[i + 1];
      if (next == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (next == 'd' && !numberDone) {
        out += std::to_string(value);
        numberDone = true;
        ++i;
        continue;
      }
      if (next == 's' && !textDone) {
        out += text;
        textDone = true;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string FormatInt(std::string_view format, int64_t value) { return FormatIntText(format, value, {}); }

}  // namespace korel
