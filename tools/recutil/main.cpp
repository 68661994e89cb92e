// recutil: the record manager utility.
#include <cstdio>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/os/paths.h"
#include "tools/common/command_line.h"
#include "tools/common/description.h"
#include "tools/common/file_operations.h"
#include "tools/common/native_conversion.h"
#include "tools/common/record_manager.h"

namespace {

using tools::Arguments;

struct Command {
  const char* usage;
  const char* help;
  size_t positional;
  int (*run)(const tools::RecordManager&, const Arguments&);
};

int8_t OpenMode(const Arguments& a) { return a.Has("exclusive") ? B_OPEN_EXCLUSIVE : B_OPEN_NORMAL; }
std::string Owner(const Arguments& a) { return a.Value("owner").value_or(""); }

int Create(const tools::RecordManager& m, const Arguments& a) {
  const std::string& description = a.positional[1];
  std::string text = tools::ReadFileOrThrow(description);
  tools::CreateFromDescription(m, a.positional[0], description, text, platform::DirectoryPart(description),
                               a.Has("replace"));
  std::cout << "Created " << a.positional[0] << "\n";
  return 0;
}

int Stat(const tools::RecordManager& m, const Arguments& a) {
  tools::BtrFile file(m, a.positional[0]);
  file.Open(B_OPEN_READ_ONLY, Owner(a));
  tools::FileSpec spec;
  std::string error;
  if (!tools::ParseStatBuffer(file.Stat(), spec, error)) throw std::runtime_error(file.path() + ": " + error);
  if (a.Has("description")) std::cout << tools::WriteDescription(spec);
  else std::cout << "File:           " << file.path() << "\n" << tools::FormatStatistics(spec);
  return 0;
}

int Save(const tools::RecordManager& m, const Arguments& a) {
  tools::BtrFile file(m, a.positional[0]);
  file.Open(B_OPEN_READ_ONLY, Owner(a));
  int key = a.Has("physical") ? -1 : static_cast<int>(tools::NumberOption(a, "key", 0, 0, 118));
  std::string out;
  uint64_t n = tools::SaveRecords(file, key, out);
  tools::WriteFileOrThrow(a.positional[1], out);
  std::cout << "Saved " << n << " records from " << file.path() << " to " << a.positional[1] << "\n";
  return 0;
}

int Load(const tools::RecordManager& m, const Arguments& a) {
  const std::string& sequential = a.positional[0];
  std::string content = tools::ReadFileOrThrow(sequential);
  tools::BtrFile file(m, a.positional[1]);
  file.Open(OpenMode(a), Owner(a));
  uint64_t n = tools::LoadRecords(file, sequential, content, a.Has("replace"));
  std::cout << "Loaded " << n << " records from " << sequential << " into " << file.path() << "\n";
  return 0;
}

int Copy(const tools::RecordManager& m, const Arguments& a) {
  tools::BtrFile from(m, a.positional[0]);
  from.Open(B_OPEN_READ_ONLY, a.Value("from-owner").value_or(""));
  tools::BtrFile to(m, a.positional[1]);
  to.Open(OpenMode(a), a.Value("to-owner").value_or(""));
  uint64_t n = tools::CopyRecords(from, to);
  std::cout << "Copied " << n << " records from " << from.path() << " to " << to.path() << "\n";
  return 0;
}

int Clone(const tools::RecordManager& m, const Arguments& a) {
  tools::BtrFile from(m, a.positional[0]);
  from.Open(B_OPEN_READ_ONLY, Owner(a));
  tools::CloneFile(m, from, a.positional[1], a.Has("replace"));
  std::cout << "Created " << a.positional[1] << " like " << from.path() << "\n";
  return 0;
}

int Convert(const tools::RecordManager& m, const Arguments& a) {
  tools::BtrFile from(m, a.positional[0]);
  from.Open(B_OPEN_READ_ONLY, Owner(a));
  const std::string& to = a.positional[1];
  uint64_t n = tools::ConvertToNative(m, from, to, a.Has("replace"), [&](const std::string& change) {
    std::cerr << "recutil: " << to << ": " << change << "\n";
  });
  std::cout << "Converted " << n << " records from " << from.path() << " to " << to << "\n";
  return 0;
}

const std::map<std::string, Command>& Commands() {
  static const std::map<std::string, Command> commands{
      {"create",
       {"recutil create FILE DESCRIPTION [--replace]",
        "Creates FILE from a description file (record=, variable=, key=, page=, then\n"
        "position=, length=, duplicates=, modifiable=, type=, ... per key segment).\n"
        "--replace overwrites an existing file (as replace=y does).\n",
        2, Create}},
      {"stat",
       {"recutil stat FILE [--owner=NAME] [--description]",
        "Shows record length, page size, record count, keys and segments.\n"
        "--description prints them as a description file instead.\n",
        1, Stat}},
      {"save",
       {"recutil save FILE SEQFILE [--key=N | --physical] [--owner=NAME]",
        "Writes every record to SEQFILE in the unformatted sequential format\n"
        "(length, comma, bytes, CR LF; 0x1A at the end), in the order of key N\n"
        "(default 0) or, with --physical, in physical order.\n",
        2, Save}},
      {"load",
       {"recutil load SEQFILE FILE [--replace] [--owner=NAME] [--exclusive]",
        "Inserts the records of an unformatted sequential file into FILE.\n"
        "--replace deletes every record of FILE first.\n",
        2, Load}},
      {"copy",
       {"recutil copy FROM TO [--from-owner=NAME] [--to-owner=NAME]",
        "Inserts every record of FROM, in physical order, into the existing file TO.\n",
        2, Copy}},
      {"clone",
       {"recutil clone FROM TO [--replace] [--owner=NAME]",
        "Creates TO empty, with the record length, page size, flags and keys of FROM.\n",
        2, Clone}},
      {"convert",
       {"recutil convert SOURCE DEST [--replace] [--owner=NAME]",
        "Creates DEST in this record manager's own format with the record length,\n"
        "page size, variable-length flag, keys and collating sequences of SOURCE\n"
        "(for instance a file of the vendor's record manager, which is read-only),\n"
        "then inserts every record of SOURCE in physical order. What the new file\n"
        "cannot take is adjusted and reported on stderr: file flags other than\n"
        "variable length, a page size that is not a multiple of 512 from 512 to\n"
        "16384, a variable-length fixed part longer than the shortest record.\n"
        "SOURCE is only read. DEST must not exist unless --replace is given; when\n"
        "an insert fails, DEST is removed.\n",
        2, Convert}},
  };
  return commands;
}

void Usage(std::ostream& out) {
  out << "recutil: the record manager utility\n\nUsage:\n";
  for (const auto& [name, c] : Commands()) out << "  " << c.usage << "\n";
  out << "\n'recutil COMMAND --help' describes one command. Errors name the file and the record manager's status.\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "help" || std::string(argv[1]) == "-h") {
    Usage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  auto it = Commands().find(argv[1]);
  if (it == Commands().end()) {
    std::cerr << "recutil: unknown command '" << argv[1] << "'\n";
    Usage(std::cerr);
    return 2;
  }
  const Command& c = it->second;
  Arguments args = tools::ParseArguments(argc, argv, 2);
  if (args.Has("help")) {
    std::cout << "Usage: " << c.usage << "\n\n" << c.help;
    return 0;
  }
  if (args.positional.size() != c.positional) {
    std::cerr << "Usage: " << c.usage << "\n";
    return 2;
  }
  try {
    tools::RecordManager manager;
    return c.run(manager, args);
  } catch (const std::exception& e) {
    std::cerr << "recutil: " << e.what() << "\n";
    return 1;
  }
}
