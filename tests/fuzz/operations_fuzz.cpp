// Arbitrary operation arguments against a small valid file: operation code
// (with lock biases), key number, data length and data bytes, key bytes, on
// one of two position blocks and one of two clients. Nothing may crash,
// hang or touch memory beyond the buffers given.
//
// Input: a sequence of calls, each
//   [op:1][bias:1][block:1][keyNumber:1][dataLength:2][keyBytes:1] then
//   keyBytes bytes copied to the key buffer and dataLength bytes of data (as
//   far as the input goes; the data buffer is exactly dataLength long).
// Open and Create always name a file inside the scratch folder.
#include "tests/fuzz/fuzz_common.h"

namespace {

std::vector<uint8_t> g_template;
std::string g_path;
std::string g_other;

// Operation codes worth reaching; an input byte beyond this list is used raw.
constexpr uint16_t kOps[] = {
    B_OPEN, B_CLOSE, B_INSERT, B_UPDATE, B_DELETE, B_GET_EQUAL, B_GET_NEXT, B_GET_PREVIOUS,
    B_GET_GREATER, B_GET_GREATER_OR_EQUAL, B_GET_LESS, B_GET_LESS_OR_EQUAL, B_GET_FIRST, B_GET_LAST,
    B_CREATE, B_STAT, B_SET_DIRECTORY, B_GET_DIRECTORY, B_BEGIN_TRANSACTION, B_END_TRANSACTION,
    B_ABORT_TRANSACTION, B_GET_POSITION, B_GET_DIRECT, B_STEP_NEXT, B_UNLOCK, B_CREATE_INDEX,
    B_DROP_INDEX, B_STEP_FIRST, B_STEP_LAST, B_STEP_PREVIOUS, B_GET_BY_PERCENTAGE, B_FIND_PERCENTAGE,
    1019 /* concurrent Begin */, 50 /* key-only gets and the rest: raw codes */,
};
constexpr uint16_t kBiases[] = {0, 100, 200, 300, 400, 50};

struct Client {
  std::array<uint8_t, 16> id{};
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  WBTRVINIT("sync=off");
  const std::string tmpl = fuzz::ScratchDir() + "/template.dat";
  if (!fuzz::MakeTemplateFile(tmpl, 40)) {
    std::fprintf(stderr, "cannot make the template file\n");
    std::abort();
  }
  g_template = fuzz::ReadFile(tmpl);
  g_path = fuzz::ScratchDir() + "/ops.dat";
  g_other = fuzz::ScratchDir() + "/ops2.dat";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile(g_path, g_template.data(), g_template.size());
  std::filesystem::remove(g_path + "-journal");
  std::filesystem::remove(g_other);
  std::filesystem::remove(g_other + "-journal");

  fuzz::Block blocks[2];
  Client clients[2];
  clients[0].id[0] = 'F';
  clients[1].id[0] = 'G';
  {
    std::vector<uint8_t> none;
    const auto path = fuzz::PathKey(g_path);
    std::memcpy(blocks[0].key.data(), path.data(), path.size());
    if (blocks[0].Call(B_OPEN, none, 0) != 0) return 0;
  }

  size_t at = 0;
  int calls = 0;
  while (at + 7 <= size && calls++ < 64) {
    const uint8_t opByte = data[at];
    uint16_t op = opByte < std::size(kOps) ? kOps[opByte] : opByte;
    op = static_cast<uint16_t>(op + kBiases[data[at + 1] % std::size(kBiases)]);
    const uint8_t which = data[at + 2];
    const auto keyNumber = static_cast<int8_t>(data[at + 3]);
    uint16_t dataLength;
    std::memcpy(&dataLength, data + at + 4, 2);
    dataLength = static_cast<uint16_t>(dataLength % 4200);
    const size_t keyBytes = std::min<size_t>(data[at + 6], 255);
    at += 7;

    fuzz::Block& b = blocks[which & 1];
    const size_t k = std::min(keyBytes, size - at);
    std::memcpy(b.key.data(), data + at, k);
    at += k;
    std::vector<uint8_t> buf(dataLength);
    const size_t d = std::min<size_t>(dataLength, size - at);
    if (d) std::memcpy(buf.data(), data + at, d);
    at += d;

    const uint16_t plain = op % 100;
    if (plain == B_STOP) continue;  // would end the record manager for the whole process
    if (plain == B_OPEN || plain == B_CREATE) {
      // Never a file outside the scratch folder.
      const auto path = fuzz::PathKey((which & 2) ? g_other : g_path);
      std::memcpy(b.key.data(), path.data(), path.size());
    } else if (plain == B_SET_DIRECTORY) {
      const auto path = fuzz::PathKey(fuzz::ScratchDir());
      std::memcpy(b.key.data(), path.data(), path.size());
    }

    uint32_t len = dataLength;
    void* dataPtr = buf.empty() ? nullptr : buf.data();
    if (which & 4) {
      BTRCALLID(op, b.pos.data(), dataPtr, &len, b.key.data(), 255, keyNumber, clients[(which >> 3) & 1].id.data());
    } else {
      BTRCALL(op, b.pos.data(), dataPtr, &len, b.key.data(), 255, keyNumber);
    }
  }

  // Leave nothing behind for the next input.
  std::vector<uint8_t> none;
  for (Client& c : clients) {
    uint32_t len = 0;
    BTRCALLID(B_ABORT_TRANSACTION, blocks[0].pos.data(), nullptr, &len, blocks[0].key.data(), 255, 0, c.id.data());
  }
  uint32_t len = 0;
  BTRCALL(B_ABORT_TRANSACTION, blocks[0].pos.data(), nullptr, &len, blocks[0].key.data(), 255, 0);
  for (fuzz::Block& b : blocks) {
    for (Client& c : clients) {
      len = 0;
      BTRCALLID(B_CLOSE, b.pos.data(), nullptr, &len, b.key.data(), 255, 0, c.id.data());
    }
    b.Call(B_CLOSE, none, 0);
  }
  return 0;
}
