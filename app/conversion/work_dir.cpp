#include "app/conversion/work_dir.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

namespace conversion {

std::string CurrentDirectory() {
  // Paths here may be longer than the other system's 260-character limit.
  std::vector<char> buffer(260);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data());
}

}  // namespace conversion
