#include "platform/recman/genuine/key_order.h"

#include <algorithm>
#include <unordered_map>

#include "platform/recman/genuine/byte_view.h"

namespace recman::genuine {

KeyOrder::KeyOrder(const GenuineImage& image, std::size_t keyNumber)
    : def_(&image.keys.at(keyNumber).def) {
  const std::size_t count = image.records.size();
  const std::size_t keyLength = def_->totalLength();
  values_.resize(count);
  std::vector<bool> inKey(count, false);
  for (std::size_t r = 0; r < count; ++r) {
    std::vector<uint8_t> value(keyLength);
    if (!ExtractKey(*def_, image.records[r].data, value)) Damaged("key outside a record");
    if (IsNullKey(*def_, value)) continue;
    values_[r] = std::move(value);
    inKey[r] = true;
  }

  std::vector<uint64_t> order(count);
  for (std::size_t r = 0; r < count; ++r) order[r] = r;
  if (image.keys[keyNumber].duplicates() && image.hasDupLinks) {
    std::vector<uint64_t> chained(count, 0);
    usesChains_ = AssignChainOrder(image, keyNumber, chained);
    if (usesChains_) order = std::move(chained);
  }

  for (std::size_t r = 0; r < count; ++r) {
    if (!inKey[r]) continue;
    entries_.push_back(KeyEntry{std::move(values_[r]), order[r], r});
  }
  values_.clear();
  auto before = [this](const KeyEntry& a, const KeyEntry& b) {
    const int c = CompareKeys(*def_, a.value, b.value);
    return c != 0 ? c < 0 : a.order < b.order;
  };
  std::sort(entries_.begin(), entries_.end(), before);
  if (usesChains_) {
    // Two chains holding the same value would tie; then the chains are not
    // the file's duplicate lists after all.
    for (std::size_t e = 1; e < entries_.size(); ++e) {
      if (!before(entries_[e - 1], entries_[e])) {
        usesChains_ = false;
        break;
      }
    }
    if (!usesChains_) {
      for (KeyEntry& e : entries_) e.order = e.record;
      std::sort(entries_.begin(), entries_.end(), before);
    }
  }
  entryOfRecord_.assign(count, kNotInKey);
  for (std::size_t e = 0; e < entries_.size(); ++e) entryOfRecord_[entries_[e].record] = e;
}

bool KeyOrder::AssignChainOrder(const GenuineImage& image, std::size_t keyNumber,
                                std::vector<uint64_t>& order) const {
  const std::size_t count = image.records.size();
  std::unordered_map<uint32_t, std::size_t> byAddress;
  for (std::size_t r = 0; r < count; ++r) byAddress.emplace(image.records[r].address, r);
  std::vector<bool> placed(count, false);
  std::size_t placedCount = 0;
  std::size_t inKeyCount = 0;
  for (std::size_t r = 0; r < count; ++r) {
    if (values_[r].empty()) continue;
    ++inKeyCount;
    const DupLink& head = image.records[r].dupLinks[keyNumber];
    if (head.previous != kNoPointer) continue;
    // Walk the chain from its head; every step must land on an unplaced live
    // record with the same value that links back to where we came from.
    std::size_t at = r;
    uint64_t rank = 0;
    for (;;) {
      if (placed[at] || values_[at].empty()) return false;
      if (CompareKeys(*def_, values_[at], values_[r]) != 0) return false;
      placed[at] = true;
      ++placedCount;
      order[at] = rank++;
      const uint32_t next = image.records[at].dupLinks[keyNumber].next;
      if (next == kNoPointer) break;
      const auto found = byAddress.find(next);
      if (found == byAddress.end()) return false;
      if (image.records[found->second].dupLinks[keyNumber].previous != image.records[at].address) {
        return false;
      }
      at = found->second;
    }
  }
  return placedCount == inKeyCount;
}

std::size_t KeyOrder::LowerBound(std::span<const uint8_t> value, uint64_t order) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), 0,
                                   [&](const KeyEntry& e, int) {
                                     const int c = CompareKeys(*def_, e.value, value);
                                     return c != 0 ? c < 0 : e.order < order;
                                   });
  return static_cast<std::size_t>(it - entries_.begin());
}

std::size_t KeyOrder::FirstAbove(std::span<const uint8_t> value) const {
  const auto it = std::partition_point(entries_.begin(), entries_.end(), [&](const KeyEntry& e) {
    return CompareKeys(*def_, e.value, value) <= 0;
  });
  return static_cast<std::size_t>(it - entries_.begin());
}

std::size_t KeyOrder::FirstNotBelow(std::span<const uint8_t> value) const {
  const auto it = std::partition_point(entries_.begin(), entries_.end(), [&](const KeyEntry& e) {
    return CompareKeys(*def_, e.value, value) < 0;
  });
  return static_cast<std::size_t>(it - entries_.begin());
}

}  // namespace recman::genuine
