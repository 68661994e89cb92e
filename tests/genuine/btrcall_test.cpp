// Genuine files through the record manager's call interface, as the driver
// reaches them: libwbtrv32.so loaded at run time.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <memory>

#include "platform/recman/wbtrv32.h"
#include "samples.h"
#include "sha256.h"

namespace {

class BtrcallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string lib = KOREL_BIN_DIR "/libwbtrv32.so";
    if (!std::filesystem::exists(lib)) GTEST_SKIP() << "record manager library not built";
    handle_ = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) GTEST_SKIP() << "record manager library not loadable yet: " << dlerror();
    call_ = reinterpret_cast<BTRCALL_FN>(dlsym(handle_, "BTRCALL"));
    auto init = reinterpret_cast<WBTRVINIT_FN>(dlsym(handle_, "WBTRVINIT"));
    ASSERT_NE(call_, nullptr);
    ASSERT_NE(init, nullptr);
    init("");
  }
  void TearDown() override {
    if (!handle_) return;
    if (auto stop = reinterpret_cast<WBTRVSTOP_FN>(dlsym(handle_, "WBTRVSTOP"))) stop();
    dlclose(handle_);
  }

  int Call(uint16_t op, void* data, uint32_t& length, void* key, int8_t keyNumber) {
    return call_(op, pos_.data(), data, &length, key, 255, keyNumber);
  }

  void* handle_ = nullptr;
  BTRCALL_FN call_ = nullptr;
  std::array<uint8_t, B_POSITION_BLOCK_SIZE> pos_{};
};

TEST_F(BtrcallTest, DictionaryRecordsReadAs87BytesAndWritesAreRefused) {
  const std::string path = genuine_test::ScratchPath("FILE.DDF");
  std::filesystem::copy_file(genuine_test::SamplePath("doclife/FILE.DDF"), path,
                             std::filesystem::copy_options::overwrite_existing);
  const std::string before = genuine_test::Sha256Hex(genuine_test::ReadBytes(path));

  std::vector<char> key(path.begin(), path.end());
  key.resize(256, '\0');
  uint32_t length = 0;
  ASSERT_EQ(Call(B_OPEN, nullptr, length, key.data(), B_OPEN_NORMAL), 0);

  std::array<uint8_t, 97> record{};
  std::array<uint8_t, 256> keyBuffer{};
  length = record.size();
  ASSERT_EQ(Call(B_GET_FIRST, record.data(), length, keyBuffer.data(), 0), 0);
  EXPECT_EQ(length, 87u);
  std::size_t count = 1;
  for (;;) {
    length = record.size();
    const int status = Call(B_GET_NEXT, record.data(), length, keyBuffer.data(), 0);
    if (status != 0) {
      EXPECT_EQ(status, 9);
      break;
    }
    EXPECT_EQ(length, 87u);
    ++count;
  }
  EXPECT_EQ(count, 30u);

  length = 87;
  EXPECT_EQ(Call(B_INSERT, record.data(), length, keyBuffer.data(), 0), 46);
  length = 87;
  EXPECT_EQ(Call(B_UPDATE, record.data(), length, keyBuffer.data(), 0), 46);
  length = 87;
  EXPECT_EQ(Call(B_DELETE, record.data(), length, keyBuffer.data(), 0), 46);
  length = 0;
  EXPECT_EQ(Call(B_CLOSE, nullptr, length, keyBuffer.data(), 0), 0);
  EXPECT_EQ(genuine_test::Sha256Hex(genuine_test::ReadBytes(path)), before);
  std::filesystem::remove(path);
}

}  // namespace
