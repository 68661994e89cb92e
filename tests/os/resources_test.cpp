#include "platform/os/resources.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// resources/os-test-resource.bin holds these bytes.
const std::vector<uint8_t> kTestResource = {'K', 'R', 'E', 'S', 0x00, 0x01, 0x02, 0xFF};

TEST(Resources, FoundByFileNameIgnoringCase) {
  for (const char* name : {"os-test-resource.bin", "OS-TEST-RESOURCE.BIN", "some\\folder/Os-Test-Resource.Bin",
                           "OS-TEST-RESOURCE"}) {
    auto data = FindResource(name);
    ASSERT_TRUE(data.has_value()) << name;
    EXPECT_EQ(std::vector<uint8_t>(data->begin(), data->end()), kTestResource) << name;
  }
}

TEST(Resources, UnknownNamesAreNotFound) {
  for (const char* name : {"", "os-test", "os-test-resource.bi", "os-test-resource.bin.bin", "README.md", "README",
                           "folder/", "missing.res"}) {
    EXPECT_FALSE(FindResource(name).has_value()) << name;
  }
}

}  // namespace
}  // namespace platform
