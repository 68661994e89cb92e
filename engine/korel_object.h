#pragma once
// Root of the objects that a TKorelCollection can own.

namespace korel {

class TKorelCollection;

class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

private:
  friend class TKorelCollection;
  // Told when a collection drops its reference without destroying the object.
  virtual void ReleasedBy(const TKorelCollection& /*collection*/) noexcept {}
};

}  // namespace korel
