#include "platform/os/string_table.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(StringTable, StatusTextsSitAt5000PlusStatus) {
  EXPECT_TRUE(HasStr(5000 - 108));
  EXPECT_EQ(LoadStr(5000 - 105), "The CREATE statement completed successfully");
  EXPECT_EQ(LoadStr(5009), "The operation encountered the end-of-file");
  for (int status : {1, 2, 3, 4, 12}) {
    EXPECT_TRUE(HasStr(5000 + status)) << status;
    EXPECT_FALSE(LoadStr(5000 + status).empty()) << status;
  }
}

TEST(StringTable, MissingIdentifiersGiveEmptyText) {
  for (int id : {-1, 0, 4999 - 200, 13999, 1 << 30}) {
    EXPECT_FALSE(HasStr(id)) << id;
    EXPECT_EQ(LoadStr(id), "") << id;
  }
}

}  // namespace
}  // namespace platform
