#pragma once
// Small helpers the tools' command lines share: options of the form
// --name or --name=value among positional arguments, and whole-file reads
// and writes with errors that name the file.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct Arguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;  // "--replace" -> "", "--key=2" -> "2"

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> Value(const std::string& name) const;
};

Arguments ParseArguments(int argc, char** argv, int first);

// Throws std::runtime_error("<path>: <reason>").
std::string ReadFileOrThrow(const std::string& path);
void WriteFileOrThrow(const std::string& path, const std::string& content);

// A decimal number option; throws std::runtime_error when it is not one.
long NumberOption(const Arguments& args, const std::string& name, long fallback, long lo, long hi);

}  // namespace tools
