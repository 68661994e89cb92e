#include "tools/common/command_line.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tools {

std::optional<std::string> Arguments::Value(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

Arguments ParseArguments(int argc, char** argv, int first) {
  Arguments a;
  bool onlyPositional = false;
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (!onlyPositional && arg == "--") {
      onlyPositional = true;
    } else if (!onlyPositional && arg.size() > 2 && arg.rfind("--", 0) == 0) {
      size_t eq = arg.find('=');
      if (eq == std::string::npos) a.options[arg.substr(2)] = "";
      else a.options[arg.substr(2, eq - 2)] = arg.substr(eq + 1);
    } else if (!onlyPositional && arg == "-h") {
      a.options["help"] = "";
    } else {
      a.positional.push_back(arg);
    }
  }
  return a;
}

std::string ReadFileOrThrow(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": " + std::strerror(errno));
  std::ostringstream content;
  content << in.rdbuf();
  if (in.bad()) throw std::runtime_error(path + ": read error");
  return content.str();
}

void WriteFileOrThrow(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error(path + ": " + std::strerror(errno));
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) throw std::runtime_error(path + ": write error");
}

long NumberOption(const Arguments& args, const std::string& name, long fallback, long lo, long hi) {
  auto value = args.Value(name);
  if (!value) return fallback;
  long v = 0;
  auto [p, ec] = std::from_chars(value->data(), value->data() + value->size(), v);
  if (ec != std::errc{} || p != value->data() + value->size() || v < lo || v > hi)
    throw std::runtime_error("--" + name + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

}  // namespace tools
