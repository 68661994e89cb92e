#include "platform/recman/genuine/variable_pages.h"

#include <set>
#include <utility>

namespace recman::genuine {
namespace {

constexpr std::size_t kVariableHeaderSize = 12;
constexpr uint16_t kEmptyFragment = 0xFFFF;
constexpr uint16_t kContinues = 0x8000;

}  // namespace

Vrp ReadVrp(const ByteView& bytes, std::size_t offset) {
  Vrp vrp;
  vrp.page = (static_cast<uint32_t>(bytes.U8(offset)) << 16) | bytes.Le16(offset + 1);
  vrp.fragment = bytes.U8(offset + 3);
  return vrp;
}

VariablePages::VariablePages(const ByteView& file, uint16_t pageSize, uint32_t pageCount)
    : file_(file), pageSize_(pageSize), pageCount_(pageCount) {}

bool VariablePages::IsVariablePage(uint32_t page) const {
  if (page < 1 || page >= pageCount_) return false;
  const std::size_t base = static_cast<std::size_t>(page) * pageSize_;
  if (!file_.Contains(base, pageSize_)) return false;
  return file_.Swapped32(base) == page && (file_.Le16(base + 4) & 0x8000) == 0;
}

bool VariablePages::NamesFragment(Vrp vrp) const {
  if (!IsVariablePage(vrp.page)) return false;
  const std::size_t base = static_cast<std::size_t>(vrp.page) * pageSize_;
  const std::size_t count = file_.Le16(base + 10);
  if (vrp.fragment > count || 2 * (count + 1) > pageSize_ - kVariableHeaderSize) return false;
  return file_.Le16(base + pageSize_ - 2 - 2 * vrp.fragment) != kEmptyFragment;
}

VariablePages::Fragment VariablePages::Locate(Vrp vrp) const {
  if (!NamesFragment(vrp)) Damaged("variable-record pointer names no fragment");
  const std::size_t base = static_cast<std::size_t>(vrp.page) * pageSize_;
  const std::size_t count = file_.Le16(base + 10);
  const std::size_t tableStart = pageSize_ - 2 * (count + 1);  // lowest table entry
  auto entry = [&](std::size_t i) { return file_.Le16(base + pageSize_ - 2 - 2 * i); };
  const uint16_t own = entry(vrp.fragment);
  std::size_t j = vrp.fragment + 1;
  while (j <= count && entry(j) == kEmptyFragment) ++j;
  if (j > count) Damaged("fragment table has no end entry");
  const std::size_t start = own & 0x7FFF;
  const std::size_t end = entry(j) & 0x7FFF;
  if (start < kVariableHeaderSize || end < start || end > tableStart) {
    Damaged("fragment outside its page");
  }
  Fragment f;
  f.start = base + start;
  f.length = end - start;
  f.continues = (own & kContinues) != 0;
  return f;
}

std::vector<uint8_t> VariablePages::ReadChain(Vrp first, std::size_t maxLength) const {
  std::vector<uint8_t> out;
  std::set<std::pair<uint32_t, uint8_t>> seen;
  Vrp at = first;
  for (;;) {
    if (!seen.insert({at.page, at.fragment}).second) Damaged("fragment chain loops");
    const Fragment f = Locate(at);
    std::size_t dataStart = f.start;
    std::size_t dataLength = f.length;
    if (f.continues) {
      if (f.length < 4) Damaged("continued fragment too short");
      at = ReadVrp(file_, f.start);
      dataStart += 4;
      dataLength -= 4;
    }
    if (dataLength > maxLength - out.size()) Damaged("variable record too long");
    const auto bytes = file_.Sub(dataStart, dataLength);
    out.insert(out.end(), bytes.begin(), bytes.end());
    if (!f.continues) return out;
  }
}

}  // namespace recman::genuine
