// TBaseTable: adding and dropping indexes, which only a driver with indexes can do.
#include "engine/base_table.h"
#include "engine/korel_errors.h"

namespace korel {

void TBaseTable::AddIndex(const IDXDesc& /*descriptor*/, std::string_view /*keyIndexName*/) { RaiseNotSupported(); }

void TBaseTable::DeleteIndex(std::string_view /*indexName*/, std::string_view /*tagName*/, std::uint16_t /*indexId*/) {
  RaiseNotSupported();
}

}  // namespace korel
