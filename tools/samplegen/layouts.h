#pragma once
// The sample company's twelve table layouts: for each of the six files of
// the add-on module its old layout (dictionary location "<base>.dat") and
// its new one (location "<base>.skn"). Between the two, fields are added
// and dropped, strings widened and narrowed, integers widened, dates and
// money stored in other types and fields reordered; together the layouts
// use every Btrieve type code from 0 to 20.
#include <string>
#include <vector>

#include "tools/common/schema.h"

namespace samplegen {

struct TableLayouts {
  std::string base;  // "letallsn", ...
  tools::SchemaTable oldLayout;
  tools::SchemaTable newLayout;
};

// In the order the conversion walks the files.
const std::vector<TableLayouts>& CompanyLayouts();

// The dictionary schema of the working folder: the six old layouts, then
// the six new ones.
tools::Schema WorkingSchema();

}  // namespace samplegen
