#pragma once
// The base of every engine-side object (engine, session, database, cursor,
// statement, configuration node). An item registers itself in its parent's
// collection when it is created and unregisters when it is destroyed; the
// collection owns it.
#include <cstdint>

#include "engine/collections.h"
#include "engine/korel_object.h"

namespace korel {

class TBapiListItem : public TObject {
public:
  // owner: the creating object, not owned. collection: where the item is
  // registered (and owned); nullptr for an item that belongs to nobody.
  TBapiListItem(TBapiListItem* owner, TKorelCollection* collection);
  ~TBapiListItem() override;

  TBapiListItem* Owner() const noexcept { return owner_; }
  TKorelCollection* Collection() const noexcept { return collection_; }
  // The item's 0-based index in its collection; 0 when it is not registered.
  int IndexInCollection() const noexcept;

  // Reads a property; the base supports none (DBIERR_NOTSUPPORTED).
  virtual void GetProp(uint32_t propertyId, void* value, uint16_t maxLength, uint16_t& length);
  // Writes a property; the base ignores the call.
  virtual void SetProp(uint32_t propertyId, uint64_t value);

private:
  void ReleasedBy(const TKorelCollection& collection) noexcept override;

  TBapiListItem* owner_;
  TKorelCollection* collection_;
};

}  // namespace korel
