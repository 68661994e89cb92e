#include "engine/cursor_guard.h"

#include <memory>

#include "engine/base_table.h"

namespace korel {

void CloseAndFreeCursor(TBaseTable* cursor) noexcept {
  if (!cursor) return;
  try {
    if (cursor->Position() != TPosition::Closed) cursor->CloseCursor();
  } catch (...) {
    // The cursor is freed all the same.
  }
  if (TKorelCollection* owner = cursor->Collection())
    owner->FreeItem(cursor);
  else
    std::unique_ptr<TBaseTable> unowned(cursor);
}

}  // namespace korel
