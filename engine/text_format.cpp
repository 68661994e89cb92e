#include "engine/text_format.h"

#include <optional>

namespace korel {
namespace {

// Fills the first "%d" with the value and, when a text is given, the first
// "%s" with it; "%%" becomes "%". Every other character is copied as it is.
std::string Fill(std::string_view format, int64_t value, std::optional<std::string_view> text) {
  std::string out;
  out.reserve(format.size() + (text ? text->size() : 0) + 20);
  bool numberDone = false;
  bool textDone = !text.has_value();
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
        out += *text;
        textDone = true;
        ++i;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string FormatIntText(std::string_view format, int64_t value, std::string_view text) {
  return Fill(format, value, text);
}

std::string FormatInt(std::string_view format, int64_t value) { return Fill(format, value, std::nullopt); }

}  // namespace korel
