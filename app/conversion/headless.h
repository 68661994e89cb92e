#pragma once
// The program without a window: veldorconv --old DIR --new DIR, run in the
// working folder. Performs the same run; the bars are drawn on the error
// stream, the messages printed on the output stream.
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "app/conversion/table.h"

namespace conversion {

enum HeadlessExit : int {
  kExitDone = 0,          // only after "Done."
  kExitNotCompleted = 1,  // a final copy failed, or an error stopped the run
  kExitUsage = 2,         // bad command line, or a folder missing
};

// True when the command line asks for the mode without a window.
bool IsHeadlessCommandLine(std::span<const std::string_view> arguments);

// Runs the conversion for the command line (arguments without the program
// name) on the given tables; returns the exit status.
int RunHeadless(std::span<const std::string_view> arguments, Table& oldFile, Table& newFile,
                const std::string& workDir, std::ostream& out, std::ostream& err);

// The program's entry for this mode: the program's tables, the current
// directory, the standard streams.
int HeadlessMain(int argc, char** argv);

}  // namespace conversion
