#pragma once
// The order of one key over a genuine file's records, built in memory from
// the recovered records with the key comparison of the record manager.
//
// The file's own index pages are not walked: they are only needed for this
// order, and building it from the records cannot disagree with them about
// which records exist. Records whose key is null are left out, as the index
// leaves them out. Records with equal values of a duplicate-allowing key come
// in their stored order: the order of the file's duplicate chain (head to
// tail, which is insertion order). When that chain does not hold together
// (a link to a record that is not live, a loop, a member with a different
// value, a record on no chain, two chains of one value) the chains are ignored for the whole key and
// equal values keep physical order instead.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/recman/genuine/genuine_image.h"

namespace recman::genuine {

struct KeyEntry {
  std::vector<uint8_t> value;  // the record's key value
  uint64_t order = 0;          // tie-break among equal values
  std::size_t record = 0;      // index into GenuineImage::records
};

class KeyOrder {
 public:
  static constexpr std::size_t kNotInKey = static_cast<std::size_t>(-1);

  KeyOrder(const GenuineImage& image, std::size_t keyNumber);

  const KeyDef& def() const { return *def_; }
  const std::vector<KeyEntry>& entries() const { return entries_; }
  // The entry index of a record, or kNotInKey when its key is null.
  std::size_t EntryOfRecord(std::size_t record) const { return entryOfRecord_[record]; }
  // True when duplicates follow the file's duplicate chains.
  bool UsesStoredChains() const { return usesChains_; }

  // First entry whose (value, order) is not below the given place.
  std::size_t LowerBound(std::span<const uint8_t> value, uint64_t order) const;
  // First entry whose value compares above / not below the given value.
  std::size_t FirstAbove(std::span<const uint8_t> value) const;
  std::size_t FirstNotBelow(std::span<const uint8_t> value) const;

 private:
  bool AssignChainOrder(const GenuineImage& image, std::size_t keyNumber,
                        std::vector<uint64_t>& order) const;

  const KeyDef* def_;
  std::vector<KeyEntry> entries_;
  std::vector<std::size_t> entryOfRecord_;
  std::vector<std::vector<uint8_t>> values_;  // per record, empty when null
  bool usesChains_ = false;
};

}  // namespace recman::genuine
