#pragma once
// Memory for the page cache's frames, carved out of large aligned slabs.
//
// A walk in key order touches record pages in random order: with one heap
// block per page every page costs its own address-translation entries (a
// 4 KB page straddling two pages of memory costs two), and at a few hundred
// MB of cache nearly every access misses the translation buffer. Slabs are
// aligned to 2 MB and offered to the kernel as huge pages, so one entry
// covers hundreds of frames. Slabs start small and double, so a small file
// still takes little memory.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace recman {

class FrameArena {
public:
  explicit FrameArena(size_t pageSize) : pageSize_(pageSize) {}
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;

  // A buffer of pageSize bytes (contents undefined), valid while the arena
  // lives. Buffers are never given back one by one: the pager keeps spare
  // frames for reuse.
  uint8_t* Take();
  size_t taken() const { return taken_; }

private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  size_t pageSize_;
  std::vector<std::unique_ptr<uint8_t, Free>> slabs_;
  size_t slabFrames_ = 0;  // frames in the newest slab
  size_t used_ = 0;        // frames of the newest slab handed out
  size_t taken_ = 0;
};

}  // namespace recman
