#pragma once
// What a genuine file holds once decoded: its header facts, its keys and
// every live record in physical order. Built once at open; the file is never
// read again after that and never written.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/recman/keys.h"

namespace recman::genuine {

enum class Generation : uint8_t { Pre6, V6 };

// File flag bits (create-time flags).
enum FileFlag : uint16_t {
  kFileVariable = 0x0001,
  kFileBlankTruncation = 0x0002,
  kFilePreallocated = 0x0004,
  kFileCompressed = 0x0008,
};

// Longest record the reader accepts after decompression; longer ones mean a
// damaged chain.
inline constexpr std::size_t kMaxRecordLength = std::size_t{1} << 20;

struct KeyInfo {
  KeyDef def;                      // segments with 1-based positions, ACS attached
  uint32_t distinctCount = 0;      // number of distinct key values the file records
  uint16_t dupPointerOffset = 0;   // offset of the duplicate chain links in the slot
  bool duplicates() const { return def.duplicates(); }
};

// Links of one record in the duplicate chain of one key.
struct DupLink {
  uint32_t previous = 0xFFFFFFFFu;
  uint32_t next = 0xFFFFFFFFu;
};

struct GenuineRecord {
  uint32_t address = 0;               // the slot's file address: the record's position
  std::vector<uint8_t> data;          // the record as callers see it
  std::vector<DupLink> dupLinks;      // per key; meaningful for duplicate keys only
};

struct GenuineImage {
  Generation generation = Generation::Pre6;
  uint8_t version = 0;             // creating engine's major version, 0 when unknown
  bool ownerProtected = false;
  bool encrypted = false;
  uint16_t pageSize = 0;
  uint16_t recordLength = 0;       // fixed part as stored (0 in compressed files)
  uint16_t physicalLength = 0;     // slot size on data pages
  uint16_t fileFlags = 0;
  uint32_t headerRecordCount = 0;
  uint32_t pageCount = 0;          // pages in use
  bool hasDupLinks = false;        // records carry their duplicate chain links
  std::vector<KeyInfo> keys;
  std::optional<Acs> acs;                            // the file's collating sequence
  std::vector<GenuineRecord> records;                // physical order
};

}  // namespace recman::genuine
