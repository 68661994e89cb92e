#include "platform/recman/genuine/v6_reader.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "platform/recman/genuine/byte_view.h"
#include "platform/recman/genuine/key_specs.h"

namespace recman::genuine {
namespace {

constexpr std::size_t kUsageAt = 0x04;
constexpr std::size_t kPageSizeAt = 0x08;
constexpr std::size_t kPageSizeUnitsAt = 0x2A;  // later engines: page size / 256
constexpr std::size_t kFreeSlotHeadAt = 0x10;
constexpr std::size_t kKeyCountAt = 0x14;
constexpr std::size_t kRecordLengthAt = 0x16;
constexpr std::size_t kPhysicalLengthAt = 0x18;
constexpr std::size_t kRecordCountAt = 0x1A;
constexpr std::size_t kAcsNameAt = 0x3C;
constexpr std::size_t kAcsNameSize = 8;
constexpr std::size_t kVersionAt = 0x4B;
constexpr std::size_t kNextLogicalPageAt = 0x52;
constexpr std::size_t kDupPointersStartAt = 0x72;
constexpr std::size_t kDupPointerSlotsAt = 0x74;
constexpr std::size_t kKeyTableAt = 0x78;
constexpr std::size_t kDataFreeSlotHeadAt = 0x9C;
constexpr std::size_t kFileFlagsAt = 0x106;

constexpr std::size_t kPatFirstPage = 2;
constexpr std::size_t kPatHeaderSize = 8;
constexpr std::size_t kPatEntrySize = 4;
constexpr uint8_t kPageTypeData = 0x44;  // 'D'
constexpr uint8_t kPageTypeAcs = 0x41;   // 'A'
constexpr std::size_t kPageHeaderSize = 6;
constexpr std::size_t kRecordPrefix = 2;
constexpr uint8_t kSupportedVersion = 6;

bool ValidPageSize(std::size_t size) { return size >= 512 && size <= 4096 && size % 512 == 0; }

bool HasSignature(const ByteView& file, std::size_t offset, char a, char b) {
  return file.Contains(offset, 2) && file.U8(offset) == static_cast<uint8_t>(a) &&
         file.U8(offset + 1) == static_cast<uint8_t>(b);
}

// Of a pair of pages carrying `a b`, the one with the larger usage count.
std::size_t CurrentOfPair(const ByteView& file, std::size_t first, std::size_t pageSize, char a,
                          char b) {
  const std::size_t second = first + 1;
  const bool firstOk = HasSignature(file, first * pageSize, a, b);
  const bool secondOk = file.Contains(second * pageSize, pageSize) &&
                        HasSignature(file, second * pageSize, a, b);
  if (!firstOk && !secondOk) Damaged("control page pair missing");
  if (!secondOk) return first;
  if (!firstOk) return second;
  return file.Le32(first * pageSize + kUsageAt) >= file.Le32(second * pageSize + kUsageAt) ? first
                                                                                          : second;
}

struct PageMap {
  struct Entry {
    uint8_t type = 0;
    uint32_t physical = 0;
  };
  std::vector<Entry> entries;  // index = logical page - 1
};

PageMap ReadPageMap(const ByteView& file, std::size_t pageSize, uint32_t nextLogical,
                    std::size_t filePages) {
  const std::size_t perTable = (pageSize - kPatHeaderSize) / kPatEntrySize;
  if (nextLogical < 1 || nextLogical - 1 > perTable) {
    Damaged("more logical pages than one allocation table maps");
  }
  const std::size_t table = CurrentOfPair(file, kPatFirstPage, pageSize, 'P', 'P') * pageSize;
  PageMap map;
  for (std::size_t i = 0; i + 1 < nextLogical; ++i) {
    const std::size_t e = table + kPatHeaderSize + i * kPatEntrySize;
    PageMap::Entry entry;
    entry.type = file.U8(e + 1);
    entry.physical = (static_cast<uint32_t>(file.U8(e)) << 16) | file.Le16(e + 2);
    if (entry.type != 0 && entry.physical >= filePages) Damaged("mapped page beyond the file");
    map.entries.push_back(entry);
  }
  return map;
}

// File offset of a logical record address, or kNone.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::size_t PhysicalOffset(const PageMap& map, uint32_t address, std::size_t pageSize) {
  const std::size_t logical = address / pageSize;
  if (logical < 1 || logical > map.entries.size()) return kNone;
  const auto& e = map.entries[logical - 1];
  if (e.type != kPageTypeData) return kNone;
  return static_cast<std::size_t>(e.physical) * pageSize + address % pageSize;
}

void ReadKeys(const ByteView& fcr, std::size_t pageSize, GenuineImage& image) {
  const std::size_t keyCount = fcr.Le16(kKeyCountAt);
  const std::size_t kat = fcr.Le16(kKeyTableAt);
  if (keyCount > static_cast<std::size_t>(kMaxKeys)) Damaged("too many keys");
  if (keyCount > 0 && (kat == 0 || kat + 2 * keyCount > pageSize)) Damaged("key table outside the header");
  for (std::size_t k = 0; k < keyCount; ++k) {
    std::size_t segments = 0;
    image.keys.push_back(
        ReadKey(fcr, fcr.Le16(kat + 2 * k), kRecordPrefix, static_cast<uint8_t>(k), segments));
  }
}

void ReadAcs(const ByteView& file, const ByteView& fcr, const PageMap& map, std::size_t pageSize,
             GenuineImage& image) {
  const auto name = fcr.Sub(kAcsNameAt, kAcsNameSize);
  if (std::all_of(name.begin(), name.end(), [](uint8_t b) { return b == 0; })) return;
  // The sequence page is taken only when it carries the marker and the name
  // the header gives, laid out as in older files.
  for (const auto& e : map.entries) {
    if (e.type != kPageTypeAcs) continue;
    image.acs = ReadAcsPage(file, static_cast<std::size_t>(e.physical) * pageSize, name);
    if (image.acs) return;
    break;
  }
  Damaged("alternate collating sequence page not recognised");
}

void ReadFreeChain(const ByteView& file, const PageMap& map, std::size_t pageSize, uint32_t head,
                   std::size_t linkOffset, std::size_t maxSlots, std::unordered_set<uint32_t>& free) {
  for (uint32_t at = head; at != kNoPointer && at != 0;) {
    if (free.size() > maxSlots) Damaged("free-slot chain longer than the file");
    if (!free.insert(at).second) break;  // both chains may end in shared slots
    const std::size_t o = PhysicalOffset(map, at, pageSize);
    if (o == kNone) Damaged("free-slot chain leaves the data pages");
    at = file.Swapped32(o + linkOffset);
  }
}

}  // namespace

bool LooksV6(std::span<const uint8_t> firstBytes) {
  return firstBytes.size() >= 2 && firstBytes[0] == 'F' && firstBytes[1] == 'C';
}

GenuineImage ReadV6(const std::vector<uint8_t>& bytes) {
  if (!LooksV6(bytes)) throw FormatError(kStatusNotRecordFile, "not an FC file");
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) Damaged("file too large");
  const ByteView file(bytes);
  std::size_t pageSize = file.Le16(kPageSizeAt);
  if (!ValidPageSize(pageSize)) pageSize = static_cast<std::size_t>(file.U8(kPageSizeUnitsAt)) * 256;
  if (!ValidPageSize(pageSize)) Damaged("no usable page size");
  const std::size_t filePages = bytes.size() / pageSize;
  if (filePages < kPatFirstPage + 1) Damaged("file shorter than its control pages");

  const std::size_t fcrPage = CurrentOfPair(file, 0, pageSize, 'F', 'C');
  const ByteView fcr(file.Sub(fcrPage * pageSize, pageSize));
  GenuineImage image;
  image.generation = Generation::V6;
  image.version = fcr.U8(kVersionAt);
  image.pageSize = static_cast<uint16_t>(pageSize);
  image.pageCount = static_cast<uint32_t>(filePages);
  image.recordLength = fcr.Le16(kRecordLengthAt);
  image.physicalLength = fcr.Le16(kPhysicalLengthAt);
  image.headerRecordCount = fcr.Swapped32(kRecordCountAt);
  image.fileFlags = fcr.Le16(kFileFlagsAt);
  const bool fixedLength = (image.fileFlags & (kFileVariable | kFileCompressed)) == 0;
  ReadKeys(fcr, pageSize, image);

  const PageMap map = ReadPageMap(file, pageSize, fcr.Le16(kNextLogicalPageAt), filePages);
  ReadAcs(file, fcr, map, pageSize, image);
  FinishKeys(image.keys, image.acs);

  const std::size_t slotLength = image.physicalLength;
  if (slotLength < kRecordPrefix || slotLength > pageSize - kPageHeaderSize) Damaged("bad slot size");
  if (fixedLength) {
    if (image.recordLength == 0) Damaged("record length zero");
    const std::size_t dupStart = fcr.Le16(kDupPointersStartAt);
    const std::size_t dupSlots = fcr.U8(kDupPointerSlotsAt);
    // The offset of the duplicate pointers is recorded only when there are some.
    const bool dupStartOk = dupSlots == 0 ? (dupStart == 0 || dupStart == kRecordPrefix + image.recordLength)
                                          : dupStart == kRecordPrefix + image.recordLength;
    if (!dupStartOk || slotLength != kRecordPrefix + image.recordLength + 8 * dupSlots) {
      Damaged("slot layout does not match the header");
    }
    CheckKeysFit(image.keys, image.recordLength);
  }

  // Data pages and their slots.
  const std::size_t slotsPerPage = (pageSize - kPageHeaderSize) / slotLength;
  std::vector<uint32_t> dataPages;  // logical numbers
  for (std::size_t i = 0; i < map.entries.size(); ++i) {
    if (map.entries[i].type != kPageTypeData) continue;
    const uint32_t logical = static_cast<uint32_t>(i + 1);
    const std::size_t page = static_cast<std::size_t>(map.entries[i].physical) * pageSize;
    if (file.U8(page + 1) != kPageTypeData || file.Le16(page + 2) != (logical & 0xFFFF)) {
      Damaged("data page header disagrees with the allocation table");
    }
    dataPages.push_back(logical);
  }
  // Free slots: the chain's link follows the 2-byte prefix in fixed-length
  // files and starts the slot in compressed ones.
  const std::size_t linkOffset = fixedLength ? kRecordPrefix : 0;
  const std::size_t maxSlots = dataPages.size() * slotsPerPage;
  std::unordered_set<uint32_t> free;
  ReadFreeChain(file, map, pageSize, fcr.Swapped32(kFreeSlotHeadAt), linkOffset, maxSlots, free);
  ReadFreeChain(file, map, pageSize, fcr.Swapped32(kDataFreeSlotHeadAt), linkOffset, maxSlots, free);

  for (const uint32_t logical : dataPages) {
    const std::size_t page = static_cast<std::size_t>(map.entries[logical - 1].physical) * pageSize;
    for (std::size_t i = 0; i < slotsPerPage; ++i) {
      const uint32_t address =
          static_cast<uint32_t>(logical * pageSize + kPageHeaderSize + i * slotLength);
      if (free.count(address)) continue;
      if (!fixedLength) Damaged("records in a variable-length file of this generation");
      if (image.version != kSupportedVersion) Damaged("records in a file of an unverified version");
      GenuineRecord record;
      record.address = address;
      const auto data = file.Sub(page + kPageHeaderSize + i * slotLength + kRecordPrefix,
                                 image.recordLength);
      record.data.assign(data.begin(), data.end());
      record.dupLinks.resize(image.keys.size());
      image.records.push_back(std::move(record));
      if (image.records.size() > image.headerRecordCount) Damaged("more records than the header counts");
    }
  }
  if (image.records.size() != image.headerRecordCount) {
    Damaged("recovered record count differs from the header");
  }
  return image;
}

}  // namespace recman::genuine
