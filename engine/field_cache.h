#pragma once
// The field cache of a cursor: one descriptor per field of the table, in field
// order, each of which can be bound to a record buffer to reach the field's
// bytes and its null flag.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/collections.h"
#include "engine/engine_records.h"

namespace korel {

class TBaseTable;

// Null-flag area behind a record buffer: per field a 16-bit blank word (-1 =
// blank, 0 = has a value) and, 4 bytes further, a 32-bit written word (-1 =
// written since the record was initialised).
inline constexpr std::uint16_t kNullAreaBytesPerField = 8;
inline constexpr std::uint16_t kWrittenFlagOffset = 4;

class TFieldCacheItem : public TObject {
public:
  explicit TFieldCacheItem(const FLDDesc& descriptor) noexcept : desc_(descriptor) {}

  const FLDDesc& Descriptor() const noexcept { return desc_; }
  FLDDesc& Descriptor() noexcept { return desc_; }

  std::uint16_t FieldNumber() const noexcept { return desc_.fieldNumber; }
  void SetFieldNumber(std::uint16_t n) noexcept { desc_.fieldNumber = n; }
  std::string FieldName() const;
  // Copies at most 31 characters.
  void SetFieldName(std::string_view name) noexcept;
  std::uint16_t FieldType() const noexcept { return desc_.fieldType; }
  std::uint16_t FieldSubType() const noexcept { return desc_.subType; }
  std::int16_t FieldUnits1() const noexcept { return desc_.units1; }
  std::int16_t FieldUnits2() const noexcept { return desc_.units2; }
  std::uint16_t FieldLength() const noexcept { return desc_.length; }
  std::uint16_t LocalType() const noexcept { return desc_.localType; }
  void SetLocalType(std::uint16_t t) noexcept { desc_.localType = t; }
  std::uint16_t LocalSize() const noexcept { return desc_.localSize; }

  // Binds the item to a record buffer: the field's bytes are at buffer +
  // offset, its null flag at buffer + null offset (none when that is 0).
  void Bind(std::uint8_t* buffer) noexcept;
  std::uint8_t* Buffer() const noexcept { return buffer_; }
  std::uint8_t* FieldAddress() const noexcept { return field_; }
  std::uint8_t* NullFlagAddress() const noexcept { return nullFlag_; }

  bool HasNullFlag() const noexcept { return nullFlag_ != nullptr; }
  // True when the bound null flag is -1; false without a flag.
  bool IsBlank() const noexcept;
  void SetBlank(bool blank) noexcept;
  void SetWritten(bool written) noexcept;
  bool IsWritten() const noexcept;

private:
  FLDDesc desc_;
  std::uint8_t* buffer_ = nullptr;
  std::uint8_t* field_ = nullptr;
  std::uint8_t* nullFlag_ = nullptr;
};

// Item k (1-based) describes field k; items are added in ascending field
// number without gaps.
class TKorelFieldCache : public TKorelCollection {
public:
  explicit TKorelFieldCache(TBaseTable* table) noexcept : table_(table) {}

  TBaseTable* Table() const noexcept { return table_; }

  // Appends a copy of the descriptor as the next item; its field number
  // becomes the item's position.
  TFieldCacheItem& Append(const FLDDesc& descriptor);
  // Item n; an item past the end is described by the table (DescribeField)
  // and appended, together with any missing item before it.
  TFieldCacheItem& GetItem(int n);
  // Item n when it is cached, else nullptr.
  TFieldCacheItem* Find(int n) const noexcept;
  // The field number of the first item whose name equals `name` ignoring case; 0 when none.
  std::uint16_t FieldNumberByName(std::string_view name) const;
  // Binds every item to the buffer, clears its written flag and marks it blank.
  void BindAll(std::uint8_t* buffer) noexcept;

private:
  TBaseTable* table_;
};

}  // namespace korel
