#pragma once
// The page cache's index: page number -> cached frame, in constant time.
//
// Page numbers are dense (0 .. pages in the file), so the table is a
// two-level array: a directory of blocks of kBlock slots, a block being
// allocated the first time one of its pages enters the cache. A lookup is
// two loads, with no hashing and no chains to follow.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace recman {

template <typename T>
class PageTable {
public:
  T* Find(uint32_t page) const {
    const size_t b = page >> kShift;
    if (b >= blocks_.size() || !blocks_[b]) return nullptr;
    return (*blocks_[b])[page & kMask];
  }

  void Set(uint32_t page, T* value) {
    assert(value != nullptr);
    const size_t b = page >> kShift;
    if (b >= blocks_.size()) blocks_.resize(b + 1);
    if (!blocks_[b]) blocks_[b] = std::make_unique<Block>();
    T*& slot = (*blocks_[b])[page & kMask];
    if (slot == nullptr) ++size_;
    slot = value;
  }

  void Erase(uint32_t page) {
    const size_t b = page >> kShift;
    if (b >= blocks_.size() || !blocks_[b]) return;
    T*& slot = (*blocks_[b])[page & kMask];
    if (slot != nullptr) --size_;
    slot = nullptr;
  }

  size_t size() const { return size_; }

private:
  static constexpr unsigned kShift = 10;
  static constexpr uint32_t kMask = (1u << kShift) - 1;
  using Block = std::array<T*, size_t{1} << kShift>;
  std::vector<std::unique_ptr<Block>> blocks_;
  size_t size_ = 0;
};

}  // namespace recman
