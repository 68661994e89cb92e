#pragma once
// Cursors that an operation opens for itself (a temporary table, a database
// list) and must give back on every path out of it.
namespace korel {

class TBaseTable;

// Closes the cursor unless it is closed (errors ignored) and frees it through
// the collection that owns it, or directly when none does; nullptr is ignored.
void CloseAndFreeCursor(TBaseTable* cursor) noexcept;

// Owns the cursor opened into Handle() until the end of its scope.
class TCursorGuard {
public:
  TCursorGuard() = default;
  ~TCursorGuard() { CloseAndFreeCursor(cursor_); }
  TCursorGuard(const TCursorGuard&) = delete;
  TCursorGuard& operator=(const TCursorGuard&) = delete;

  TBaseTable*& Handle() noexcept { return cursor_; }
  TBaseTable* operator->() const noexcept { return cursor_; }
  TBaseTable& operator*() const noexcept { return *cursor_; }

private:
  TBaseTable* cursor_ = nullptr;
};

}  // namespace korel
