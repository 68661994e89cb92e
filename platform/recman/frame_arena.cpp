#include "platform/recman/frame_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cassert>
#include <new>

namespace recman {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kFirstSlabFrames = 16;

}  // namespace

uint8_t* FrameArena::Take() {
  if (used_ == slabFrames_) {
    // Double up to one huge page's worth of frames (at least one frame).
    const size_t cap = std::max<size_t>(1, kHugePage / pageSize_);
    const size_t frames = slabFrames_ == 0 ? std::min(kFirstSlabFrames, cap) : std::min(slabFrames_ * 2, cap);
    const size_t bytes = frames * pageSize_;
    const size_t align = bytes >= kHugePage ? kHugePage : 4096;
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (bytes + align - 1) / align * align;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(align, rounded));
    if (p == nullptr) throw std::bad_alloc();
    if (align == kHugePage) madvise(p, rounded, MADV_HUGEPAGE);  // a hint; failure is harmless
    slabs_.emplace_back(p);
    slabFrames_ = frames;
    used_ = 0;
  }
  assert(used_ < slabFrames_);
  uint8_t* f = slabs_.back().get() + used_ * pageSize_;
  ++used_;
  ++taken_;
  return f;
}

}  // namespace recman
