// TBaseTable: record layout, field descriptors and field access through the field cache.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base_table.h"
#include "engine/korel_errors.h"

namespace korel {

void TBaseTable::NativeToLogical(std::uint16_t /*localType*/, std::uint16_t /*localSize*/, std::int16_t /*decimals*/,
                                 std::uint16_t /*fieldLength*/, const std::uint8_t* /*fieldAddress*/,
                                 void* /*destination*/, bool& blank) {
  blank = false;
}

void TBaseTable::LogicalToNative(std::uint16_t /*localType*/, std::uint16_t /*localSize*/, std::int16_t /*decimals*/,
                                 std::uint16_t /*fieldLength*/, const void* /*source*/, std::uint8_t* /*fieldAddress*/) {
}

void TBaseTable::GetFieldValue(TFieldCacheItem& item, std::uint8_t* recordBuffer, void* destination, bool& blank) {
  CheckObject(recordBuffer);
  item.Bind(recordBuffer);
  blank = item.IsBlank();
  if (!blank && destination)
    NativeToLogical(item.LocalType(), item.LocalSize(), item.FieldUnits2(), item.FieldLength(), item.FieldAddress(),
                    destination, blank);
}

void TBaseTable::PutFieldValue(TFieldCacheItem& item, std::uint8_t* recordBuffer, const void* source) {
  item.Bind(recordBuffer);
  LogicalToNative(item.LocalType(), item.LocalSize(), item.FieldUnits2(), item.FieldLength(), source,
                  item.FieldAddress());
}

void TBaseTable::GetRecordLayout(std::uint16_t& fieldCount, std::uint16_t& recordSize) {
  const int count = fieldCache_.Count();
  if (count == 0) RaiseEngineError(DBIERR_INVALIDRECSTRUCT);
  fieldCount = static_cast<std::uint16_t>(count);
  if (cachedRecordSize_ == 0) {
    std::uint32_t largest = 0;
    for (int n = 1; n <= count; ++n) {
      const FLDDesc& d = fieldCache_.Find(n)->Descriptor();
      largest = std::max<std::uint32_t>(largest, std::uint32_t{d.offset} + d.length);
    }
    cachedRecordSize_ = static_cast<std::uint16_t>(std::min<std::uint32_t>(largest, 0xFFFF));
  }
  recordSize = cachedRecordSize_;
}

void TBaseTable::FindFieldByPosition(std::uint16_t position, std::uint16_t length, FLDDesc& descriptor) {
  const TFieldCacheItem* exact = nullptr;
  const TFieldCacheItem* lastAtPosition = nullptr;
  for (int n = 1; n <= fieldCache_.Count() && !exact; ++n) {
    const TFieldCacheItem* item = fieldCache_.Find(n);
    if (std::uint32_t{item->Descriptor().offset} + 1 != position) continue;
    if (item->FieldLength() == length) exact = item;
    lastAtPosition = item;
  }
  const TFieldCacheItem* found = exact ? exact : lastAtPosition;
  if (!found) RaiseEngineErrorMsg(DBIERR_INVALIDRECSTRUCT, "Table: " + GetTableName());
  descriptor = found->Descriptor();
}

void TBaseTable::DescribeField(std::uint16_t /*fieldNumber*/, const void* /*driverFieldInfo*/, FLDDesc& /*descriptor*/,
                               std::uint16_t& /*localType*/, std::uint16_t& /*localSize*/) {
  RaiseNotSupported();
}

void TBaseTable::GetFieldDescs(std::span<FLDDesc> descriptors) {
  const std::size_t count = std::min<std::size_t>(descriptors.size(), static_cast<std::size_t>(fieldCache_.Count()));
  for (std::size_t k = 0; k < count; ++k)
    descriptors[k] = fieldCache_.Find(static_cast<int>(k) + 1)->Descriptor();
}

void TBaseTable::InitRecord(std::uint8_t* recordBuffer) {
  CheckObject(recordBuffer);
  std::memset(recordBuffer, 0, GetRecordBufferSize());
  if (HasNullFlags()) fieldCache_.BindAll(recordBuffer);
  SetClientBuffer(recordBuffer);
}

void TBaseTable::GetField(std::uint16_t fieldNumber, std::uint8_t* recordBuffer, void* destination, bool* blank) {
  CheckObject(recordBuffer);
  TFieldCacheItem& item = fieldCache_.GetItem(fieldNumber);
  item.Bind(recordBuffer);
  bool isBlank = false;
  if (destination) {
    GetFieldValue(item, recordBuffer, destination, isBlank);
  } else if (HasNullFlags()) {
    if (blank) *blank = item.IsBlank();
    return;
  } else {
    // Read into a scratch area only to learn whether the field is blank.
    std::vector<std::uint8_t> scratch(std::max<std::size_t>(256, std::size_t{item.FieldLength()} + 1));
    GetFieldValue(item, recordBuffer, scratch.data(), isBlank);
  }
  item.SetBlank(isBlank);
  if (blank) *blank = isBlank;
}

void TBaseTable::PutField(std::uint16_t fieldNumber, std::uint8_t* recordBuffer, const void* source) {
  CheckObject(recordBuffer);
  TFieldCacheItem& item = fieldCache_.GetItem(fieldNumber);
  item.Bind(recordBuffer);
  PutFieldValue(item, recordBuffer, source);
  item.Bind(recordBuffer);
  item.SetWritten(true);
  item.SetBlank(source == nullptr);
}

void TBaseTable::VerifyField(std::uint16_t fieldNumber, std::uint8_t* value, bool* blank) {
  GetField(fieldNumber, value, nullptr, blank);
}

void TBaseTable::GetCursorProps(CURProps& properties) {
  std::memset(&properties, 0, sizeof properties);
  std::uint16_t fieldCount = 0;
  std::uint16_t recordSize = 0;
  GetRecordLayout(fieldCount, recordSize);
  properties.fieldCount = fieldCount;
  properties.recordSize = recordSize;
  properties.recordBufferSize = HasNullFlags() ? GetRecordBufferSize() : recordSize;
  properties.keySize = keyDescription_.keyLength;
  properties.bookmarkSize = GetBookmarkSize();
  properties.bookmarkStable = shareMode_ == dbiOPENEXCL ? 1 : 0;
  properties.openMode = openMode_;
  properties.shareMode = shareMode_;
  properties.sequenceNumbers = -1;
  properties.translationMode = 0;
  properties.unidirectional = unidirectional_ ? 1 : 0;
  properties.privateRights = 255;
  properties.filterCount = static_cast<std::uint16_t>(filterList_.Count());
}

// Property identifiers answered by their low word.
void TBaseTable::GetProp(std::uint32_t propertyId, void* value, std::uint16_t maxLength, std::uint16_t& length) {
  const auto put = [&](const void* data, std::uint16_t size) {
    // A buffer too small for the value is refused rather than overrun.
    if (!value || maxLength < size) RaiseEngineError(DBIERR_INVALIDPARAM);
    std::memcpy(value, data, size);
  };
  switch (propertyId & 0xFFFF) {
    case 0: {
      const std::uint16_t v = 23;
      put(&v, sizeof v);
      length = sizeof v;
      return;
    }
    case 1:
      length = 0;
      return;
    case 5: {
      const std::uint32_t v = 0;
      put(&v, sizeof v);
      length = sizeof v;
      return;
    }
    case 15: {
      const auto v = static_cast<std::uint32_t>(fieldCache_.Count());
      put(&v, sizeof v);
      length = maxLength;
      return;
    }
    default:
      TBapiListItem::GetProp(propertyId, value, maxLength, length);
  }
}

void TBaseTable::SetProp(std::uint32_t propertyId, std::uint64_t /*value*/) {
  if ((propertyId & 0xFFFF) == 20) position_ = TPosition::Crack;
}

}  // namespace korel
