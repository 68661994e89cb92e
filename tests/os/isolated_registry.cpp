// Every test of this program runs against an empty registry store in a
// temporary folder, never the user's own store: code that reads the store
// on its own (the code pages, the regional settings) sees only that one.
#include <gtest/gtest.h>

#include <memory>

#include "os_test_support.h"

namespace {

class IsolatedRegistry : public ::testing::Environment {
public:
  void SetUp() override {
    dir_ = std::make_unique<os_test::TempDir>();
    env_ = std::make_unique<os_test::ScopedEnv>("KOREL_REGISTRY", *dir_ / "registry.reg");
  }
  void TearDown() override {
    env_.reset();
    dir_.reset();
  }

private:
  std::unique_ptr<os_test::TempDir> dir_;
  std::unique_ptr<os_test::ScopedEnv> env_;
};

// GoogleTest owns the environments it is given.
[[maybe_unused]] ::testing::Environment* const kIsolatedRegistry =
    ::testing::AddGlobalTestEnvironment(new IsolatedRegistry);

}  // namespace
