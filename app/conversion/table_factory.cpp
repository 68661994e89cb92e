#include "app/conversion/table_factory.h"

#include "app/conversion/unavailable_table.h"

namespace conversion {

ProgramTables CreateProgramTables() {
  // To be replaced by two Btrieve table components (tOldFile, tNewFile) once
  // the table component exists.
  return {std::make_unique<UnavailableTable>(), std::make_unique<UnavailableTable>()};
}

}  // namespace conversion
