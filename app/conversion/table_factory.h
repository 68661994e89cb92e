#pragma once
// Where the program gets its two table components.
#include <memory>

#include "app/conversion/table.h"

namespace conversion {

struct ProgramTables {
  std::unique_ptr<Table> tOldFile;
  std::unique_ptr<Table> tNewFile;
};

// THE SEAM for the table component: the one function that creates the
// program's two tables. Until the Btrieve table component is wired in, it
// gives tables that raise "table component not available" when opened or
// emptied.
ProgramTables CreateProgramTables();

}  // namespace conversion
