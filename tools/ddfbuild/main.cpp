// ddfbuild: writes FILE.DDF, FIELD.DDF, INDEX.DDF (and FIELDEXT.DDF when a
// field needs it) from a schema file.
#include <iostream>
#include <stdexcept>

#include "tools/common/command_line.h"
#include "tools/common/dictionary_writer.h"
#include "tools/common/schema.h"

namespace {

constexpr const char* kUsage =
    "Usage: ddfbuild SCHEMA FOLDER [--replace] [--check]\n"
    "\n"
    "Reads the schema file and writes the data dictionary into FOLDER.\n"
    "--replace overwrites existing dictionary files; --check only checks the schema.\n"
    "\n"
    "Schema lines ('#' starts a comment):\n"
    "  table NAME [id=N]          a table (name up to 20 characters)\n"
    "  location FILE              its file name, possibly with a folder (up to 63)\n"
    "  record BYTES               record length (default: end of the last field)\n"
    "  page BYTES                 page size (default 4096)\n"
    "  variable                   variable-length records\n"
    "  field NAME TYPE OFFSET SIZE [DECIMALS] [ext=TYPE]\n"
    "  key [dup] [mod] FIELD[:desc][:nocase] ...\n"
    "  end\n";

}  // namespace

int main(int argc, char** argv) {
  tools::Arguments args = tools::ParseArguments(argc, argv, 1);
  if (args.Has("help")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.positional.size() != 2 && !(args.Has("check") && args.positional.size() == 1)) {
    std::cerr << kUsage;
    return 2;
  }
  const std::string& schemaFile = args.positional[0];
  try {
    tools::Schema schema;
    auto problems = tools::ParseSchema(tools::ReadFileOrThrow(schemaFile), schema);
    if (problems.empty()) problems = tools::CheckSchema(schema);
    for (const tools::SchemaProblem& p : problems) std::cerr << schemaFile << ":" << p.line << ": " << p.message << "\n";
    if (!problems.empty()) return 1;
    if (args.Has("check")) {
      std::cout << schemaFile << ": " << schema.tables.size() << " tables, no problems\n";
      return 0;
    }
    tools::RecordManager manager;
    tools::WriteDictionary(manager, args.positional[1], schema, args.Has("replace"));
    std::cout << "Wrote the dictionary of " << schema.tables.size() << " tables into " << args.positional[1] << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ddfbuild: " << e.what() << "\n";
    return 1;
  }
}
