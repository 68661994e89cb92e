#include <gtest/gtest.h>

#include "btrieve/btrieve_errors.h"
#include "btrieve/record_manager_loader.h"
#include "btrieve/win_btr.h"
#include "recorder_fixture.h"

namespace korel {
namespace {

class RecordManagerLoaderTest : public testing::RecorderTest {};

TEST_F(RecordManagerLoaderTest, SecondLoadInitialisesAgainWithoutReloading) {
  const uintptr_t handle = RecordManagerHandle();
  const int loads = RecordManagerLoadCount();
  EXPECT_GT(handle, kRecordManagerNotLoaded);
  EXPECT_EQ(LoadRecordManager("-m:64", testing::RecorderPath()), 0);
  EXPECT_EQ(api_->initCount(), 1);
  EXPECT_STREQ(api_->lastOptions(), "-m:64");
  EXPECT_EQ(LoadRecordManager("", "some-other-name.dll"), 0);
  EXPECT_EQ(api_->initCount(), 2);
  EXPECT_EQ(RecordManagerLoadCount(), loads);
  EXPECT_EQ(RecordManagerHandle(), handle);
}

TEST_F(RecordManagerLoaderTest, UnloadStopsOnceAndMarksNotLoaded) {
  EXPECT_EQ(UnloadRecordManager(), 0);
  EXPECT_EQ(api_->stopCount(), 1);
  EXPECT_EQ(RecordManagerHandle(), kRecordManagerNotLoaded);
  EXPECT_FALSE(IsRecordManagerLoaded());
  EXPECT_EQ(RecordManagerEntries().BtrCall, nullptr);
  EXPECT_EQ(UnloadRecordManager(), 0);
  EXPECT_EQ(api_->stopCount(), 1);
}

TEST_F(RecordManagerLoaderTest, CallsWithoutALoadedLibraryReportInactive) {
  UnloadRecordManager();
  TWinBtr btr;
  try {
    btr.Open("/x.dat", "", kBtrOpenNormal);
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), 20);
    EXPECT_EQ(e.Code(), DBIERR_NOTINITIALIZED);
  }
  EXPECT_NO_THROW(btr.Stop());
  EXPECT_EQ(btr.Status(), 20);
}

TEST_F(RecordManagerLoaderTest, MissingLibraryOrEntryPointIsInactiveNotACrash) {
  UnloadRecordManager();
  EXPECT_EQ(LoadRecordManager("", testing::RecorderPath("libno_such_recman.so")), 20);
  EXPECT_FALSE(IsRecordManagerLoaded());
  EXPECT_FALSE(RecordManagerLoadError().empty());

  const int initsBefore = api_->initCount();
  EXPECT_EQ(LoadRecordManager("", testing::RecorderPath("librecorder_nostop.so")), 20);
  EXPECT_FALSE(IsRecordManagerLoaded());
  EXPECT_NE(RecordManagerLoadError().find("WBTRVSTOP"), std::string::npos) << RecordManagerLoadError();
  EXPECT_EQ(RecordManagerEntries().Init, nullptr);
  EXPECT_EQ(api_->initCount(), initsBefore);
  EXPECT_EQ(UnloadRecordManager(), 0);
}

}  // namespace
}  // namespace korel
