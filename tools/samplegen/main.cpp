// samplegen: writes a sample company for the conversion program.
#include <iostream>
#include <stdexcept>

#include "platform/os/paths.h"
#include "tools/common/command_line.h"
#include "tools/samplegen/company.h"

namespace {

constexpr const char* kUsage =
    "Usage: samplegen FOLDER [--records=N] [--seed=S]\n"
    "       samplegen --work=DIR --old=DIR --new=DIR [--records=N] [--seed=S]\n"
    "\n"
    "Writes a sample company: FOLDER/work (dictionary and six empty skeletons),\n"
    "FOLDER/old (six filled .dat files, old layouts) and FOLDER/new (six .dat\n"
    "files, new layouts, with a few outdated records). --records (default 100)\n"
    "sets the rows of letallsn, letsrln, letcalls and letconsm; letparam gets at\n"
    "most 1 and synparam at most 3. The same seed (default 1) gives the same files.\n";

}  // namespace

int main(int argc, char** argv) {
  tools::Arguments args = tools::ParseArguments(argc, argv, 1);
  if (args.Has("help")) {
    std::cout << kUsage;
    return 0;
  }
  samplegen::CompanyOptions o;
  if (args.positional.size() == 1 && !args.Has("work") && !args.Has("old") && !args.Has("new")) {
    o.workFolder = platform::JoinPath(args.positional[0], "work", '/');
    o.oldFolder = platform::JoinPath(args.positional[0], "old", '/');
    o.newFolder = platform::JoinPath(args.positional[0], "new", '/');
  } else if (args.positional.empty() && args.Has("work") && args.Has("old") && args.Has("new")) {
    o.workFolder = *args.Value("work");
    o.oldFolder = *args.Value("old");
    o.newFolder = *args.Value("new");
  } else {
    std::cerr << kUsage;
    return 2;
  }
  try {
    o.records = static_cast<uint64_t>(tools::NumberOption(args, "records", 100, 0, 100'000'000));
    o.seed = static_cast<uint64_t>(tools::NumberOption(args, "seed", 1, 0, 0x7FFFFFFFFFFFFFFF));
    // Sample data needs no flush after every insert.
    tools::RecordManager manager("wbtrv32.dll", "sync=off");
    samplegen::WriteCompany(manager, o, [](const std::string& path, uint64_t n) {
      std::cout << "  " << path << " (" << n << " records)\n";
    });
    std::cout << "Sample company written: work " << o.workFolder << ", old " << o.oldFolder << ", new "
              << o.newFolder << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "samplegen: " << e.what() << "\n";
    return 1;
  }
}
