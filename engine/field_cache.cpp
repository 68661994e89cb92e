#include "engine/field_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base_table.h"
#include "engine/korel_errors.h"
#include "platform/os/text_case.h"

namespace korel {

std::string TFieldCacheItem::FieldName() const {
  return std::string(desc_.name, strnlen(desc_.name, sizeof desc_.name));
}

void TFieldCacheItem::SetFieldName(std::string_view name) noexcept {
  const std::size_t n = std::min(name.size(), sizeof desc_.name - 1);
  std::memset(desc_.name, 0, sizeof desc_.name);
  std::memcpy(desc_.name, name.data(), n);
}

void TFieldCacheItem::Bind(std::uint8_t* buffer) noexcept {
  buffer_ = buffer;
  field_ = buffer ? buffer + desc_.offset : nullptr;
  nullFlag_ = (buffer && desc_.nullOffset != 0) ? buffer + desc_.nullOffset : nullptr;
}

bool TFieldCacheItem::IsBlank() const noexcept {
  if (!nullFlag_) return false;
  std::int16_t flag;
  std::memcpy(&flag, nullFlag_, sizeof flag);
  return flag == -1;
}

void TFieldCacheItem::SetBlank(bool blank) noexcept {
  if (!nullFlag_) return;
  const std::int16_t flag = blank ? -1 : 0;
  std::memcpy(nullFlag_, &flag, sizeof flag);
}

void TFieldCacheItem::SetWritten(bool written) noexcept {
  if (!nullFlag_) return;
  const std::int32_t flag = written ? -1 : 0;
  std::memcpy(nullFlag_ + kWrittenFlagOffset, &flag, sizeof flag);
}

bool TFieldCacheItem::IsWritten() const noexcept {
  if (!nullFlag_) return false;
  std::int32_t flag;
  std::memcpy(&flag, nullFlag_ + kWrittenFlagOffset, sizeof flag);
  return flag == -1;
}

TFieldCacheItem& TKorelFieldCache::Append(const FLDDesc& descriptor) {
  auto item = std::make_unique<TFieldCacheItem>(descriptor);
  item->SetFieldNumber(static_cast<std::uint16_t>(Count() + 1));
  TFieldCacheItem& ref = *item;
  Add(item.release());
  return ref;
}

TFieldCacheItem* TKorelFieldCache::Find(int n) const noexcept {
  return static_cast<TFieldCacheItem*>(Items(n - 1));
}

TFieldCacheItem& TKorelFieldCache::GetItem(int n) {
  if (TFieldCacheItem* item = Find(n)) return *item;
  if (n < 1 || n > 0xFFFF || !table_) RaiseEngineError(DBIERR_INVALIDRECSTRUCT);
  // Describe every missing field up to n, so that item k stays field k.
  while (Count() < n) {
    const auto number = static_cast<std::uint16_t>(Count() + 1);
    FLDDesc desc{};
    std::uint16_t localType = 0;
    std::uint16_t localSize = 0;
    table_->DescribeField(number, nullptr, desc, localType, localSize);
    desc.localType = localType;
    desc.localSize = localSize;
    Append(desc);
  }
  return *Find(n);
}

std::uint16_t TKorelFieldCache::FieldNumberByName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const auto* item = static_cast<const TFieldCacheItem*>(ItemAt(i));
    if (platform::EqualsIgnoringCase(item->FieldName(), name)) return item->FieldNumber();
  }
  return 0;
}

void TKorelFieldCache::BindAll(std::uint8_t* buffer) noexcept {
  for (int i = 0; i < Count(); ++i) {
    auto* item = static_cast<TFieldCacheItem*>(ItemAt(i));
    item->Bind(buffer);
    item->SetWritten(false);
    item->SetBlank(true);
  }
}

}  // namespace korel
