#pragma once
// Helpers for the record manager tests: a temporary folder, Create buffers
// and a small wrapper around one position block.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/recman/keys.h"
#include "platform/recman/wbtrv32.h"

namespace recman::test {

using Bytes = std::vector<uint8_t>;

// An operation code with a bias added (the enums are separate types).
constexpr uint16_t Biased(int op, int bias) { return static_cast<uint16_t>(op + bias); }

// One key segment of a Create buffer.
struct SegSpec {
  uint16_t position;  // 1-based
  uint16_t length;
  uint16_t flags;     // kKeyExtendedType is added
  uint8_t type;
  uint8_t acs = 0;
};

// keys: each key is a list of segments (the segment flag is set here).
inline Bytes CreateBuffer(uint16_t recordLength, uint16_t pageSize, const std::vector<std::vector<SegSpec>>& keys,
                          uint16_t fileFlags = 0, const std::vector<Bytes>& acs = {}) {
  Bytes b(16);
  std::memcpy(&b[0], &recordLength, 2);
  std::memcpy(&b[2], &pageSize, 2);
  b[4] = static_cast<uint8_t>(keys.size());
  std::memcpy(&b[10], &fileFlags, 2);
  for (const auto& key : keys) {
    for (size_t i = 0; i < key.size(); ++i) {
      KeySpecRecord r{};
      r.position = key[i].position;
      r.length = key[i].length;
      r.flags = static_cast<uint16_t>(key[i].flags | kKeyExtendedType | (i + 1 < key.size() ? kKeySegmented : 0));
      r.extendedType = key[i].type;
      r.acsNumber = key[i].acs;
      const auto* p = reinterpret_cast<const uint8_t*>(&r);
      b.insert(b.end(), p, p + sizeof r);
    }
  }
  for (const Bytes& a : acs) b.insert(b.end(), a.begin(), a.end());
  return b;
}

// An ACS table that sorts bytes in reverse (signature 0xAC, 8-byte name).
inline Bytes ReverseAcs(const char* name = "REVERSE") {
  Bytes a(265, 0);
  a[0] = kAcsSignature;
  std::memcpy(&a[1], name, std::min<size_t>(8, std::strlen(name)));
  for (int i = 0; i < 256; ++i) a[9 + i] = static_cast<uint8_t>(255 - i);
  return a;
}

class TempDir {
public:
  TempDir() {
    char tmpl[] = "/tmp/recman_test_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

private:
  std::string path_;
};

// Initialises the record manager once per process; a second call answers
// 1016, which is fine here.
inline void EnsureInit() {
  int32_t st = WBTRVINIT("sync=off lockwait=200");
  ASSERT_TRUE(st == 0 || st == 1016) << st;
}

// One position block and the buffers of the calls made on it.
class BFile {
public:
  explicit BFile(const uint8_t* client = nullptr) {
    if (client) {
      std::memcpy(client_, client, 16);
      hasClient_ = true;
    }
  }
  ~BFile() {
    if (open_) Close();
  }
  BFile(const BFile&) = delete;
  BFile& operator=(const BFile&) = delete;

  int32_t Call(uint16_t op, void* data, uint32_t& len, void* key, uint8_t keyLen, int8_t keyNumber) {
    return hasClient_ ? BTRCALLID(op, pos_, data, &len, key, keyLen, keyNumber, client_)
                      : BTRCALL(op, pos_, data, &len, key, keyLen, keyNumber);
  }

  static int32_t Create(const std::string& path, Bytes spec, int8_t mode = 0) {
    uint8_t pos[128] = {};
    uint32_t len = static_cast<uint32_t>(spec.size());
    char key[256] = {};
    std::strncpy(key, path.c_str(), 255);
    return BTRCALL(B_CREATE, pos, spec.data(), &len, key, 255, mode);
  }

  int32_t Open(const std::string& path, int8_t mode = 0, const std::string& owner = "") {
    char key[256] = {};
    std::strncpy(key, path.c_str(), 255);
    std::string o = owner;
    uint32_t len = owner.empty() ? 0 : static_cast<uint32_t>(owner.size() + 1);
    int32_t st = Call(B_OPEN, owner.empty() ? nullptr : o.data(), len, key, 255, mode);
    open_ = st == 0;
    return st;
  }
  int32_t Close() {
    uint8_t scratch[4];
    uint32_t len = 4;
    open_ = false;
    return Call(B_CLOSE, scratch, len, key_, 255, 0);
  }
  int32_t Insert(Bytes rec, int8_t keyNumber = 0) {
    uint32_t len = static_cast<uint32_t>(rec.size());
    int32_t st = Call(B_INSERT, rec.data(), len, key_, 255, keyNumber);
    last_ = rec;
    return st;
  }
  int32_t Update(Bytes rec, int8_t keyNumber = 0) {
    uint32_t len = static_cast<uint32_t>(rec.size());
    return Call(B_UPDATE, rec.data(), len, key_, 255, keyNumber);
  }
  int32_t Delete(int8_t keyNumber = 0) {
    uint32_t len = 0;
    return Call(B_DELETE, nullptr, len, key_, 255, keyNumber);
  }
  // Get operations; the record lands in rec, its key in key().
  int32_t Get(uint16_t op, int8_t keyNumber, Bytes& rec, const Bytes& keyIn = {}, uint32_t bufferSize = 70000) {
    if (!keyIn.empty()) std::memcpy(key_, keyIn.data(), std::min<size_t>(keyIn.size(), sizeof key_));
    rec.assign(bufferSize, 0);
    uint32_t len = bufferSize;
    int32_t st = Call(op, rec.data(), len, key_, 255, keyNumber);
    rec.resize(st == 0 || st == 22 ? len : 0);
    return st;
  }
  int32_t Stat(Bytes& out, uint32_t size = 1920) {
    out.assign(size, 0);
    uint32_t len = size;
    int32_t st = Call(B_STAT, out.data(), len, key_, 255, -1);
    out.resize(len);
    return st;
  }
  int32_t Position(uint32_t& position) {
    uint32_t len = 4;
    return Call(B_GET_POSITION, &position, len, key_, 255, 0);
  }
  int32_t Direct(uint32_t position, int8_t keyNumber, Bytes& rec, uint16_t bias = 0) {
    rec.assign(70000, 0);
    std::memcpy(rec.data(), &position, 4);
    uint32_t len = static_cast<uint32_t>(rec.size());
    int32_t st = Call(static_cast<uint16_t>(B_GET_DIRECT + bias), rec.data(), len, key_, 255, keyNumber);
    rec.resize(st == 0 ? len : 0);
    return st;
  }

  uint8_t* key() { return key_; }
  uint8_t* pos() { return pos_; }

private:
  uint8_t pos_[128] = {};
  uint8_t key_[256] = {};
  uint8_t client_[16] = {};
  bool hasClient_ = false;
  bool open_ = false;
  Bytes last_;
};

// A record of `length` bytes: a 4-byte little-endian id at offset 0 and a
// text at offset 4 (cut or zero-padded).
inline Bytes Rec(uint32_t id, const std::string& text, size_t length = 64) {
  Bytes r(length, 0);
  std::memcpy(r.data(), &id, 4);
  std::memcpy(r.data() + 4, text.data(), std::min(text.size(), length - 4));
  return r;
}
inline uint32_t IdOf(const Bytes& r) {
  uint32_t id = 0;
  if (r.size() >= 4) std::memcpy(&id, r.data(), 4);
  return id;
}
inline Bytes U32Key(uint32_t v) {
  Bytes k(4);
  std::memcpy(k.data(), &v, 4);
  return k;
}
inline Bytes TextKey(const std::string& s, size_t length) {
  Bytes k(length, 0);
  std::memcpy(k.data(), s.data(), std::min(s.size(), length));
  return k;
}

// Standard test file: 64-byte records, key 0 unique unsigned id (offset 0,
// 4 bytes), key 1 string at offset 4, 20 bytes, duplicates, modifiable.
inline Bytes StandardSpec(uint16_t pageSize = 4096, uint16_t fileFlags = 0) {
  return CreateBuffer(64, pageSize,
                      {{{1, 4, 0, kTypeUnsignedBinary}},
                       {{5, 20, kKeyDuplicates | kKeyModifiable, kTypeString}}},
                      fileFlags);
}

}  // namespace recman::test
