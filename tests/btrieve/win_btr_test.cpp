#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "btrieve/btrieve_errors.h"
#include "btrieve/win_btr.h"
#include "recorder_fixture.h"
#include "status_of.h"

namespace korel {
namespace {

using testing::Int32Bytes;
using testing::Reply;
using testing::StatBytes;
using testing::StatusOf;

class WinBtrTest : public testing::RecorderTest {};

TEST_F(WinBtrTest, OpenPassesOwnerPathAndModeThenReadsTheStat) {
  struct Case {
    const char* owner;
    uint32_t length;
  };
  for (const Case c : {Case{"", 0}, Case{"ABC", 4}}) {
    api_->reset();
    SetReply(B_STAT, Reply(0, StatBytes(120, 2, 7)));
    TWinBtr btr;
    btr.Open("/data/letallsn.dat", c.owner, kBtrOpenReadOnly);
    const RecordedCall open = Call(0);
    EXPECT_EQ(open.operation, B_OPEN);
    EXPECT_EQ(open.data_length_in, c.length) << c.owner;
    if (c.length) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(open.data_in), c.length), std::string("ABC\0", 4));
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(open.key_in)), "/data/letallsn.dat");
    EXPECT_EQ(open.key_length, 255);
    EXPECT_EQ(open.key_number, kBtrOpenReadOnly);
    EXPECT_FALSE(open.has_client_id);

    const RecordedCall stat = Call(1);
    EXPECT_EQ(stat.operation, B_STAT);
    EXPECT_EQ(stat.key_number, -1);
    EXPECT_EQ(stat.data_length_in, kBtrStatBufferSize);
    EXPECT_EQ(stat.pos_block, open.pos_block);

    EXPECT_TRUE(btr.IsOpen());
    EXPECT_EQ(btr.BufferSize(), 120);
    EXPECT_EQ(btr.WriteLength(), 120);
    EXPECT_EQ(btr.DataPointer(), btr.OwnBuffer());
    EXPECT_EQ(btr.KeyNumber(), 0);
    EXPECT_FALSE(btr.NoKeys());
    EXPECT_EQ(btr.GetRecordCount(), 7);
  }
}

TEST_F(WinBtrTest, OpenFailureCarriesThePathAndLeavesTheFileClosed) {
  Queue(Reply(12));
  TWinBtr btr;
  try {
    btr.Open("/no/such.dat", "", kBtrOpenNormal);
    FAIL();
  } catch (const EBtrieveEngineError& e) {
    EXPECT_EQ(e.Status(), 12);
    EXPECT_EQ(e.KeyText(), "/no/such.dat");
  }
  EXPECT_FALSE(btr.IsOpen());
  EXPECT_EQ(btr.Status(), 12);
}

TEST_F(WinBtrTest, CloseOfAClosedObjectRaisesStatusThreeWithoutACall) {
  TWinBtr btr;
  EXPECT_EQ(StatusOf([&] { btr.Close(); }), 3);
  EXPECT_EQ(api_->callCount(), 0);
}

TEST_F(WinBtrTest, DestroyingClosesOnlyAnOpenFile) {
  { TWinBtr closed; }
  EXPECT_EQ(api_->callCount(), 0);
  {
    TWinBtr btr;
    OpenFile(btr, 10, 1);
  }
  ASSERT_EQ(api_->callCount(), 1);
  EXPECT_EQ(Call(0).operation, B_CLOSE);
  EXPECT_EQ(Call(0).data_length_in, 4u);
}

TEST_F(WinBtrTest, CloseFreesTheBufferAndClearsTheStat) {
  TWinBtr btr;
  OpenFile(btr, 10, 1);
  btr.Close();
  EXPECT_FALSE(btr.IsOpen());
  EXPECT_EQ(btr.BufferSize(), 0);
  EXPECT_EQ(btr.OwnBuffer(), nullptr);
  EXPECT_EQ(btr.DataPointer(), nullptr);
  for (uint8_t b : btr.StatBuffer()) ASSERT_EQ(b, 0);
  EXPECT_EQ(btr.GetRecordLength(), 0);  // not open: no call
  EXPECT_EQ(api_->callCount(), 1);
}

struct WalkCase {
  uint16_t keys;
  uint16_t first, next, last, previous;
};

class WinBtrWalk : public testing::RecorderTest, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(WinBtrWalk, UsesGetWithKeysAndStepWithout) {
  TWinBtr btr;
  OpenFile(btr, 8, GetParam().keys);
  EXPECT_EQ(btr.NoKeys(), GetParam().keys == 0);
  btr.GetFirst();
  btr.GetNext();
  btr.GetLast();
  btr.GetPrevious();
  const WalkCase& c = GetParam();
  EXPECT_EQ(Operations(), (std::vector<uint16_t>{c.first, c.next, c.last, c.previous}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Call(i).data_length_in, 8u);
    EXPECT_EQ(Call(i).key_length, 255);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, WinBtrWalk,
                         ::testing::Values(WalkCase{2, 12, 6, 13, 7}, WalkCase{0, 33, 24, 34, 35}));

TEST_F(WinBtrTest, LockNextBiasesExactlyOneCallAndRemembersThePosition) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  SetReply(B_GET_POSITION, Reply(0, Int32Bytes(4242)));
  btr.LockNext();
  EXPECT_EQ(btr.LockBias(), 200);
  btr.GetNext();
  btr.GetNext();
  EXPECT_EQ(Operations(), (std::vector<uint16_t>{206, B_GET_POSITION, 6}));
  EXPECT_EQ(btr.LockBias(), 0);
  EXPECT_EQ(btr.LockedPosition(), 4242);
}

TEST_F(WinBtrTest, UpdateReleasesALockOnlyWhenOneIsHeld) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  btr.Update();
  EXPECT_EQ(Operations(), std::vector<uint16_t>{B_UPDATE});

  api_->reset();
  SetReply(B_GET_POSITION, Reply(0, Int32Bytes(77)));
  btr.LockNext();
  btr.GetEqual("k", 1, 0);
  btr.Update();
  EXPECT_EQ(Operations(), (std::vector<uint16_t>{205, B_GET_POSITION, B_UPDATE, B_UNLOCK}));
  const RecordedCall unlock = LastCall();
  EXPECT_EQ(unlock.data_length_in, 4u);
  int32_t position = 0;
  std::memcpy(&position, unlock.data_in, 4);
  EXPECT_EQ(position, 77);
  EXPECT_EQ(btr.LockedPosition(), 0);
}

TEST_F(WinBtrTest, WriteLengthServesOneInsertThenFallsBackToTheBufferSize) {
  TWinBtr btr;
  OpenFile(btr, 20, 1);
  btr.SetWriteLength(12);
  btr.Insert();
  btr.Insert();
  btr.SetWriteLength(5);
  btr.Update();
  btr.Delete();
  EXPECT_EQ(Call(0).data_length_in, 12u);
  EXPECT_EQ(Call(1).data_length_in, 20u);
  EXPECT_EQ(Call(2).data_length_in, 5u);
  EXPECT_EQ(Call(3).operation, B_DELETE);
  EXPECT_EQ(Call(3).data_length_in, 20u);
  EXPECT_EQ(btr.WriteLength(), 20);
}

TEST_F(WinBtrTest, ShortReadLeavesTheRestOfTheBufferZero) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  Queue(Reply(0, {1, 2, 3, 4, 5, 6, 7, 8}));
  btr.GetFirst();
  Queue(Reply(0, {9, 9, 9}, 3));
  btr.GetNext();
  EXPECT_EQ(btr.DataLength(), 3);
  EXPECT_EQ(std::vector<uint8_t>(btr.OwnBuffer(), btr.OwnBuffer() + 8), (std::vector<uint8_t>{9, 9, 9, 0, 0, 0, 0, 0}));
}

TEST_F(WinBtrTest, DataPointerReturnsToTheOwnBufferOnlyAfterSuccess) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  std::vector<uint8_t> outside(8, 0xEE);
  btr.SetDataPointer(outside);
  Queue(Reply(4));
  EXPECT_EQ(StatusOf([&] { btr.GetEqual("a", 1, 0); }), 4);
  EXPECT_EQ(btr.DataPointer(), outside.data());
  EXPECT_EQ(btr.Status(), 4);
  Queue(Reply(0, {1, 2}, 2));
  btr.GetEqual("a", 1, 0);
  EXPECT_EQ(LastCall().data_pointer, outside.data());
  EXPECT_EQ(btr.DataPointer(), btr.OwnBuffer());
  EXPECT_EQ(outside, (std::vector<uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
  btr.SetDataPointer({});  // ignored
  EXPECT_EQ(btr.DataPointer(), btr.OwnBuffer());
}

TEST_F(WinBtrTest, NeverAnnouncesMoreThanASmallerOutsideBufferHolds) {
  TWinBtr btr;
  OpenFile(btr, 64, 1);
  std::vector<uint8_t> small(10, 0xEE);
  btr.SetDataPointer(small);
  btr.GetNext();
  EXPECT_EQ(LastCall().data_length_in, 10u);
}

TEST_F(WinBtrTest, StatAcceptsAShortBufferOtherCallsDoNot) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  SetReply(B_STAT, Reply(22, StatBytes(8, 1, 99)));
  EXPECT_EQ(btr.GetRecordCount(), 99);
  EXPECT_FALSE(btr.AcceptShortBuffer());
  EXPECT_EQ(btr.KeyNumber(), 0);
  Queue(Reply(22));
  EXPECT_EQ(StatusOf([&] { btr.GetNext(); }), 22);
}

TEST_F(WinBtrTest, StatRestoresKeyNumberAfterAFailure) {
  TWinBtr btr;
  OpenFile(btr, 8, 3);
  btr.SetKeyNumber(2);
  SetReply(B_STAT, Reply(3));
  EXPECT_EQ(StatusOf([&] { btr.GetKeyCount(); }), 3);
  EXPECT_EQ(btr.KeyNumber(), 2);
  EXPECT_FALSE(btr.AcceptShortBuffer());
  EXPECT_EQ(btr.GetKeyCountOrZero(), 0);
  EXPECT_EQ(btr.GetRecordCountOrZero(), 0);
  EXPECT_EQ(LastCall().key_number, -1);
}

TEST_F(WinBtrTest, EndOfFileStatusRaisesTheEngineEndOfFile) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  Queue(Reply(9));
  EXPECT_THROW(btr.GetNext(), EKorelEOFError);
  EXPECT_EQ(btr.Status(), 9);
}

TEST_F(WinBtrTest, GetByKeyChecksTheKeyThenSearches) {
  TWinBtr btr;
  OpenFile(btr, 8, 3);
  EXPECT_EQ(StatusOf([&] { btr.GetByKey(B_GET_GREATER, nullptr, 1, 4); }), 44);
  const std::vector<uint8_t> longKey(257, 1);
  EXPECT_EQ(StatusOf([&] { btr.GetByKey(B_GET_GREATER, longKey.data(), 1, 257); }), 29);
  EXPECT_EQ(api_->callCount(), 0);

  btr.GetByKey(B_GET_GREATER_OR_EQUAL, "ABCD", 2, 4);
  const RecordedCall call = LastCall();
  EXPECT_EQ(call.operation, B_GET_GREATER_OR_EQUAL);
  EXPECT_EQ(call.key_number, 2);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.key_in), 4), "ABCD");
  EXPECT_EQ(btr.KeyNumber(), 2);
  btr.GetEqual(longKey.data(), 256, 1);
  EXPECT_EQ(LastCall().operation, B_GET_EQUAL);
  EXPECT_EQ(LastCall().key_number, 1);
}

TEST_F(WinBtrTest, ClientIdSendsCallsThroughTheIdEntry) {
  TBtrClientId id{};
  for (std::size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(i + 1);
  TWinBtr btr(id);
  EXPECT_TRUE(btr.HasClientId());
  btr.BeginTransaction(false);
  btr.Stop();
  ASSERT_EQ(api_->callCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(Call(i).has_client_id);
    EXPECT_EQ(0, std::memcmp(Call(i).client_id, id.data(), id.size()));
  }
}

TEST_F(WinBtrTest, TransactionsUseTheirCodes) {
  TWinBtr btr;
  btr.BeginTransaction(false);
  btr.BeginTransaction(true);
  btr.EndTransaction();
  btr.AbortTransaction();
  EXPECT_EQ(Operations(), (std::vector<uint16_t>{19, 1519, 20, 21}));
  EXPECT_EQ(Call(0).data_length_in, 0u);
  EXPECT_EQ(Call(0).data_pointer, nullptr);
  EXPECT_EQ(Call(1).data_length_in, 0u);
}

TEST_F(WinBtrTest, StopPassesNoKeyAndIgnoresTheStatus) {
  TWinBtr btr;
  Queue(Reply(20));
  EXPECT_NO_THROW(btr.Stop());
  EXPECT_EQ(btr.Status(), 20);
  const RecordedCall stop = LastCall();
  EXPECT_EQ(stop.operation, B_STOP);
  EXPECT_EQ(stop.key_length, 0);
  EXPECT_EQ(stop.key_number, 0);
  EXPECT_EQ(stop.data_length_in, 5u);
}

TEST_F(WinBtrTest, DirectoryOperationsUseTheKeyBuffer) {
  TWinBtr btr;
  btr.SetDirectory("/company/old");
  EXPECT_EQ(LastCall().operation, B_SET_DIRECTORY);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(LastCall().key_in)), "/company/old");

  ScriptedReply r = Reply(0);
  const std::string dir = "/var/data";
  r.key_count = static_cast<uint32_t>(dir.size() + 1);
  std::memcpy(r.key, dir.c_str(), dir.size() + 1);
  Queue(r);
  char out[6];
  btr.GetDirectory(out);
  EXPECT_EQ(LastCall().operation, B_GET_DIRECTORY);
  EXPECT_EQ(LastCall().key_number, 0);
  EXPECT_EQ(std::string(out), "/var/");  // cut to the destination

  EXPECT_EQ(StatusOf([&] { btr.SetDirectory(std::string(300, 'd')); }), 35);
}

TEST_F(WinBtrTest, PositionAndDirectReads) {
  TWinBtr btr;
  OpenFile(btr, 16, 1);
  SetReply(B_GET_POSITION, Reply(0, Int32Bytes(1234)));
  EXPECT_EQ(btr.GetPosition(), 1234);
  EXPECT_EQ(LastCall().data_length_in, 4u);

  std::memset(btr.OwnBuffer(), 0x55, 16);
  btr.GetDirectIntoRecord(99);
  RecordedCall direct = LastCall();
  EXPECT_EQ(direct.operation, B_GET_DIRECT);
  EXPECT_EQ(direct.data_length_in, 16u);
  const std::vector<uint8_t> sent(direct.data_in, direct.data_in + 16);
  EXPECT_EQ(sent, (std::vector<uint8_t>{99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x55, 0x55, 0x55}));

  btr.GetByPercentage(false, 5000);
  const RecordedCall pct = LastCall();
  EXPECT_EQ(pct.operation, B_GET_BY_PERCENTAGE);
  EXPECT_EQ(pct.key_number, -1);
  int32_t value = 0;
  std::memcpy(&value, pct.data_in, 4);
  EXPECT_EQ(value, 5000);
  EXPECT_EQ(btr.KeyNumber(), 0);
  btr.GetByPercentage(true, 10000);
  EXPECT_EQ(LastCall().key_number, 0);
}

TEST_F(WinBtrTest, FindPercentageReturnsToTheRecordAndGivesZeroOnError) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  SetReply(B_GET_POSITION, Reply(0, Int32Bytes(640)));
  SetReply(B_FIND_PERCENTAGE, Reply(0, Int32Bytes(2500)));
  EXPECT_EQ(btr.FindPercentage(false), 2500);
  EXPECT_EQ(Operations(), (std::vector<uint16_t>{B_GET_POSITION, B_FIND_PERCENTAGE, B_GET_DIRECT}));
  int32_t sent = 0;
  std::memcpy(&sent, Call(1).data_in, 4);
  EXPECT_EQ(sent, 640);
  EXPECT_EQ(Call(1).key_number, -1);
  std::memcpy(&sent, Call(2).data_in, 4);
  EXPECT_EQ(sent, 640);
  EXPECT_EQ(btr.KeyNumber(), 0);

  SetReply(B_FIND_PERCENTAGE, Reply(8));
  EXPECT_EQ(btr.FindPercentage(true), 0);
  EXPECT_EQ(btr.KeyNumber(), 0);
}

TEST_F(WinBtrTest, KeyAcsIsTheSequenceOfTheCurrentKey) {
  TBtrKeySpec k0a{}, k0b{}, k1{};
  k0a.Flags = kBtrKeySegmented | kBtrKeyAcs;
  k0a.AcsNumber = 0;
  k0b.Flags = kBtrKeyAcs;
  k1.Flags = kBtrKeyAcs;
  k1.AcsNumber = 1;
  const std::vector<uint8_t> acs0(kBtrAcsSize, 0xA0), acs1(kBtrAcsSize, 0xA1);
  TWinBtr btr;
  OpenFile(btr, 8, 2);
  SetReply(B_STAT, Reply(0, StatBytes(8, 2, 0, {k0a, k0b, k1}, {acs0, acs1})));
  btr.Stat();
  std::array<uint8_t, kBtrAcsSize> out{};
  btr.SetKeyNumber(1);
  btr.GetKeyAcs(out);
  EXPECT_EQ(LastCall().data_length_in, kBtrStatBufferSize + 2 * kBtrAcsSize);
  EXPECT_EQ(LastCall().key_number, -1);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), acs1);
  btr.SetKeyNumber(0);
  btr.GetKeyAcs(out);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), acs0);
  btr.SetKeyNumber(5);  // no such key: zeros
  btr.GetKeyAcs(out);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), std::vector<uint8_t>(kBtrAcsSize, 0));
}

TEST_F(WinBtrTest, CreateIndexMarksTheKeyNumberForThatCall) {
  TWinBtr btr;
  OpenFile(btr, 8, 1);
  TBtrKeySpec seg{};
  seg.Position = 1;
  seg.Length = 4;
  btr.CreateIndex(std::span<const TBtrKeySpec>(&seg, 1), 3);
  EXPECT_EQ(Call(0).operation, B_CREATE_INDEX);
  EXPECT_EQ(Call(0).key_number, static_cast<int8_t>(0x83));
  EXPECT_EQ(Call(0).data_length_in, 16u);
  EXPECT_EQ(Call(1).operation, B_STAT);
  EXPECT_EQ(btr.KeyNumber(), 0);
  btr.CreateIndex(std::span<const TBtrKeySpec>(&seg, 1), 0);
  EXPECT_EQ(Call(2).key_number, 0);
  btr.DropIndex(2);
  EXPECT_EQ(Call(4).operation, B_DROP_INDEX);
  EXPECT_EQ(Call(4).key_number, 2);
}

TEST_F(WinBtrTest, CreateCopiesTheSpecificationOfTheOpenFile) {
  TWinBtr btr;
  OpenFile(btr, 48, 1);
  btr.Create("/data/copy.dat");
  ASSERT_EQ(Operations(), (std::vector<uint16_t>{B_STAT, B_CREATE}));
  const RecordedCall create = Call(1);
  EXPECT_EQ(create.data_length_in, kBtrStatBufferSize);
  EXPECT_EQ(create.key_number, 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(create.key_in)), "/data/copy.dat");
  uint16_t recordLength = 0;
  std::memcpy(&recordLength, create.data_in, 2);
  EXPECT_EQ(recordLength, 48);
}

TEST_F(WinBtrTest, BufferSizeAndKeyBufferControl) {
  TWinBtr btr;
  btr.SetBufferSize(32);
  EXPECT_EQ(btr.Status(), 0);
  EXPECT_EQ(btr.BufferSize(), 32);
  EXPECT_EQ(btr.WriteLength(), 32);
  EXPECT_EQ(btr.DataPointer(), btr.OwnBuffer());
  btr.SetBufferSize(-1);
  EXPECT_EQ(btr.Status(), 22);
  EXPECT_EQ(btr.BufferSize(), 0);
  EXPECT_EQ(btr.WriteLength(), 0);

  btr.KeyBuffer().fill(0xFF);
  btr.ClearKeyBuffer(3);
  EXPECT_EQ(btr.KeyBuffer()[2], 0);
  EXPECT_EQ(btr.KeyBuffer()[3], 0xFF);
  btr.ClearKeyBuffer(257);  // out of range: nothing
  EXPECT_EQ(btr.KeyBuffer()[3], 0xFF);
  // a direct read with no buffer to carry the position is refused
  TWinBtr empty;
  EXPECT_EQ(StatusOf([&] { empty.GetDirect(5); }), 22);
  EXPECT_EQ(StatusOf([&] { empty.GetDirectIntoRecord(5); }), 22);
}

}  // namespace
}  // namespace korel
