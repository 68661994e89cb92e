// Blank and all-zero rules on reading, and the options that change them.
#include "btrieve/field_types.h"
#include "tests/btrieve/conversions_support.h"

namespace korel::testing {
namespace {

enum class ZeroResult { Blank, ReadsZeroDouble, NotBlank };

struct ZeroCase {
  uint16_t type;
  uint16_t size;
  ZeroResult expected;
};

void PrintTo(const ZeroCase& c, std::ostream* os) { *os << "type " << c.type << " size " << c.size; }

class AllZeroField : public ConversionTest, public ::testing::WithParamInterface<ZeroCase> {};

TEST_P(AllZeroField, FollowsTheTypesZeroRule) {
  const ZeroCase& c = GetParam();
  const Bytes field(c.size, 0);
  Bytes destination(c.size + 16, kUntouched);
  bool blank = true;
  BtrieveToLogical(c.type, 0, field, destination.data(), blank);
  switch (c.expected) {
    case ZeroResult::Blank:
      EXPECT_TRUE(blank);
      EXPECT_EQ(destination, Bytes(c.size + 16, kUntouched)) << "a blank field writes nothing";
      break;
    case ZeroResult::ReadsZeroDouble: {
      EXPECT_FALSE(blank);
      double value = -1;
      std::memcpy(&value, destination.data(), sizeof value);
      EXPECT_EQ(value, 0.0);
      break;
    }
    case ZeroResult::NotBlank:
      EXPECT_FALSE(blank);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Types, AllZeroField,
    ::testing::Values(
        ZeroCase{btrSTRING, 5, ZeroResult::Blank}, ZeroCase{btrDATE, 4, ZeroResult::Blank},
        ZeroCase{btrTIME, 4, ZeroResult::Blank}, ZeroCase{btrLSTRING, 5, ZeroResult::Blank},
        ZeroCase{btrZSTRING, 5, ZeroResult::Blank},
        ZeroCase{btrCURRENCY, 8, ZeroResult::Blank}, ZeroCase{btrTIMESTAMP, 8, ZeroResult::Blank},
        ZeroCase{btrFLOATDATETIME, 8, ZeroResult::Blank}, ZeroCase{btrINTEGER, 2, ZeroResult::Blank},
        ZeroCase{btrINTEGER, 1, ZeroResult::Blank}, ZeroCase{btrAUTOINCREMENT, 4, ZeroResult::Blank},
        ZeroCase{btrAUTOINCREMENT, 8, ZeroResult::Blank},
        // Library date and time codes are blank without reaching the library.
        ZeroCase{btrLONGYMD, 4, ZeroResult::Blank}, ZeroCase{btrMAGICDATE, 4, ZeroResult::Blank},
        ZeroCase{btrCTIME, 4, ZeroResult::Blank}, ZeroCase{btrTASPROTIME, 4, ZeroResult::Blank},
        ZeroCase{btrMAGICTIME, 4, ZeroResult::Blank}, ZeroCase{btrYMD, 3, ZeroResult::Blank},
        ZeroCase{btrTASPRODATE, 2, ZeroResult::Blank},
        // Numbers read an all-zero field as 0.0 (library numbers without the library).
        ZeroCase{btrDECIMAL, 3, ZeroResult::ReadsZeroDouble}, ZeroCase{btrMONEY, 4, ZeroResult::ReadsZeroDouble},
        ZeroCase{btrNUMERIC, 4, ZeroResult::ReadsZeroDouble}, ZeroCase{btrNUMERICX, 4, ZeroResult::ReadsZeroDouble},
        ZeroCase{btrBFLOAT, 4, ZeroResult::ReadsZeroDouble}, ZeroCase{btrNUMERICSTS, 4, ZeroResult::ReadsZeroDouble},
        ZeroCase{btrNUMERICSA, 4, ZeroResult::ReadsZeroDouble}, ZeroCase{btrDECFLOAT10, 10, ZeroResult::ReadsZeroDouble},
        ZeroCase{btrREAL6, 6, ZeroResult::ReadsZeroDouble}, ZeroCase{btrMAGICNUM100, 6, ZeroResult::ReadsZeroDouble},
        ZeroCase{btrTASPRONUM, 6, ZeroResult::ReadsZeroDouble}, ZeroCase{btrUDECIMAL, 6, ZeroResult::ReadsZeroDouble},
        ZeroCase{btrVBCURRENCY, 8, ZeroResult::ReadsZeroDouble},
        // Never blank.
        ZeroCase{btrFLOAT, 8, ZeroResult::NotBlank}, ZeroCase{btrLOGICAL, 2, ZeroResult::NotBlank},
        ZeroCase{btrLVAR, 4, ZeroResult::NotBlank}, ZeroCase{btrUNSIGNED, 4, ZeroResult::NotBlank},
        ZeroCase{btrBIT, 1, ZeroResult::NotBlank}));

using BlankRules = ConversionTest;

TEST_F(BlankRules, ZeroSizeFieldCountsAsAllZero) {
  bool blank = false;
  char destination[4] = {'x', 'x', 'x', 'x'};
  BtrieveToLogical(btrSTRING, 0, {}, destination, blank);
  EXPECT_TRUE(blank);
  EXPECT_EQ(destination[0], 'x');
}

TEST_F(BlankRules, NoteIsBlankOnItsFirst255BytesButCopiesItsText) {
  Bytes field(300, 0);
  field[260] = 'z';  // beyond the first 255 bytes: still blank
  Bytes destination(400, kUntouched);
  bool blank = false;
  BtrieveToLogical(btrNOTE, 0, field, destination.data(), blank);
  EXPECT_TRUE(blank);
  EXPECT_EQ(destination[0], 0) << "the (empty) text is copied even when blank";

  field[3] = 'a';
  BtrieveToLogical(btrNOTE, 0, field, destination.data(), blank);
  EXPECT_FALSE(blank);
}

TEST_F(BlankRules, IntegersShowAsZeroReadsZeroAsValue) {
  for (const uint16_t type : {btrINTEGER, btrAUTOINCREMENT}) {
    for (const std::size_t size : {1u, 2u, 4u, 8u}) {
      SCOPED_TRACE(::testing::Message() << "type " << type << " size " << size);
      const Bytes zero(size, 0);
      ConversionOptions().IntegersShowAsZero = false;
      ReadResult off = ReadField(type, 0, zero, Raw{Bytes(size == 1 ? 2 : size)});
      EXPECT_TRUE(off.blank);
      EXPECT_EQ(off.destination, Bytes(size + 64, kUntouched)) << "a blank integer writes nothing";

      ConversionOptions().IntegersShowAsZero = true;
      ReadResult on = ReadField(type, 0, zero, Raw{Bytes(size == 1 ? 2 : size)});
      EXPECT_FALSE(on.blank);
      EXPECT_EQ(on.value, Logical(Raw{Bytes(size == 1 ? 2 : size, 0)})) << "the value 0 in the logical width";
    }
  }
}

TEST_F(BlankRules, SmallIntAsByteReadsOneByteIntegerUnsigned) {
  ReadResult signedRead = ReadField(btrINTEGER, 0, B({0xFF}), int16_t{});
  EXPECT_EQ(signedRead.value, Logical(int16_t{-1}));
  EXPECT_EQ(MapBtrieveType(btrINTEGER, 1).fieldType, fldINT16);

  ConversionOptions().SmallIntAsByte = true;
  ReadResult unsignedRead = ReadField(btrINTEGER, 0, B({0xFF}), int16_t{});
  EXPECT_EQ(unsignedRead.value, Logical(int16_t{255}));
  EXPECT_EQ(MapBtrieveType(btrINTEGER, 1).fieldType, fldUINT16);
  // Writing takes the low byte whatever the option says.
  EXPECT_EQ(WriteField(btrINTEGER, 0, uint16_t{255}, 1), B({0xFF}));
  ConversionOptions().SmallIntAsByte = false;
  EXPECT_EQ(WriteField(btrINTEGER, 0, int16_t{-1}, 1), B({0xFF}));
}

TEST_F(BlankRules, StringPaddingFollowsStringPaddedSpaces) {
  EXPECT_EQ(WriteField(btrSTRING, 0, std::string("AB"), 5, 'x'), Text("AB   "));
  ConversionOptions().StringPaddedSpaces = false;
  EXPECT_EQ(WriteField(btrSTRING, 0, std::string("AB"), 5, 'x'), B({'A', 'B', 0, 0, 0}));
  EXPECT_EQ(WriteField(btrSTRING, 0, std::string("ABCDEFG"), 5, 'x'), Text("ABCDE")) << "cut to the field";
}

TEST_F(BlankRules, ZStringAndLStringWritesCutAndKeepOrClearTheRest) {
  EXPECT_EQ(WriteField(btrZSTRING, 0, std::string("ABCDEFG"), 5, 'x'), B({'A', 'B', 'C', 'D', 0}));
  EXPECT_EQ(WriteField(btrZSTRING, 0, std::string("A"), 5, 'x'), B({'A', 0, 'x', 'x', 'x'}))
      << "bytes after the NUL keep their content";
  EXPECT_EQ(WriteField(btrLSTRING, 0, std::string("ABCDEFG"), 5, 'x'), B({4, 'A', 'B', 'C', 'D'}));
  EXPECT_EQ(WriteField(btrLSTRING, 0, std::string("A"), 5, 'x'), B({1, 'A', 0, 0, 0}));
  const std::string longText(300, 'q');
  const Bytes lstring = WriteField(btrLSTRING, 0, longText, 400, 'x');
  EXPECT_EQ(lstring[0], 255) << "the length byte holds at most 255";
  EXPECT_EQ(lstring[255], 'q');
  EXPECT_EQ(lstring[256], 0);
}

TEST_F(BlankRules, StringDestinationHoldsSizePlusTerminator) {
  ReadResult result = ReadField(btrSTRING, 0, Text("ABCDE"), std::string());
  EXPECT_EQ(result.value, Logical(std::string("ABCDE")));
  EXPECT_EQ(result.destination[5], 0);
  EXPECT_EQ(result.destination[6], kUntouched);
}

TEST_F(BlankRules, BitFieldChangesOnlyTheMaskBits) {
  EXPECT_EQ(WriteField(btrBIT, 0x04, int16_t{-1}, 1, 0x01), B({0x05}));
  EXPECT_EQ(WriteField(btrBIT, 0x04, int16_t{0}, 1, 0x05), B({0x01}));
  EXPECT_EQ(WriteField(btrBIT, 0x04, int16_t{0}, 2, 0x07), B({0x03, 0x07})) << "other bytes stay";
  EXPECT_EQ(ReadField(btrBIT, 0x04, B({0x05}), int16_t{}).value, Logical(int16_t{-1}));
  EXPECT_EQ(ReadField(btrBIT, 0x04, B({0x01}), int16_t{}).value, Logical(int16_t{0}));
  EXPECT_EQ(ReadField(btrBIT, 0x01, B({0x00, 0x01}), int16_t{}).value, Logical(int16_t{0}))
      << "only the first byte counts";
}

TEST_F(BlankRules, NullSourceClearsOnlyTheBitFieldsOwnBits) {
  Bytes field = B({0x07});
  LogicalToBtrieve(btrBIT, 0x02, nullptr, field);
  EXPECT_EQ(field, B({0x05})) << "the other BIT fields of the byte keep their values";
}

TEST_F(BlankRules, CodesWithoutLogicalFormConvertNothing) {
  for (const uint16_t type : {21, 100, 227, 248, 250, 252, 256, 1000}) {
    SCOPED_TRACE(type);
    const Bytes field = B({1, 2, 3, 4});
    Bytes destination(8, kUntouched);
    bool blank = true;
    BtrieveToLogical(type, 0, field, destination.data(), blank);
    EXPECT_FALSE(blank);
    EXPECT_EQ(destination, Bytes(8, kUntouched));
    EXPECT_EQ(WriteField(type, 0, int32_t{-1}, 4, 0x5A), Bytes(4, 0x5A));
    EXPECT_EQ(MapBtrieveType(type, 4).fieldType, fldUNKNOWN);
  }
}

TEST_F(BlankRules, BlanknessWithoutDestination) {
  bool blank = false;
  BtrieveToLogical(btrDATE, 0, B({0, 0, 0, 0}), nullptr, blank);
  EXPECT_TRUE(blank);
  BtrieveToLogical(btrDATE, 0, B({1, 1, 1, 0}), nullptr, blank);
  EXPECT_FALSE(blank);
  BtrieveToLogical(btrDECIMAL, 0, B({0, 0}), nullptr, blank);
  EXPECT_FALSE(blank);
}

TEST_F(BlankRules, NullSourceWritesAnEmptyField) {
  Bytes field = Text("ABCD");
  LogicalToBtrieve(btrSTRING, 0, nullptr, field);
  EXPECT_EQ(field, Bytes(4, 0));
  bool blank = false;
  BtrieveToLogical(btrSTRING, 0, field, nullptr, blank);
  EXPECT_TRUE(blank);
}

}  // namespace
}  // namespace korel::testing
