#include <gtest/gtest.h>

#include <string>

#include "engine/korel_errors.h"

namespace korel {
namespace {

TEST(EngineError, CarriesCodeMessageAndNativeError) {
  const EKorelEngineError plain(DBIERR_NOSUCHTABLE);
  EXPECT_EQ(plain.Code(), DBIERR_NOSUCHTABLE);
  EXPECT_EQ(plain.Message(), "");
  EXPECT_EQ(plain.NativeError(), 0);
  EXPECT_STREQ(plain.what(), "");
  EXPECT_EQ(plain.GetContextText(), "");
  EXPECT_EQ(plain.GetErrorFormat(), "Korel (BDE) Error %d.");
  EXPECT_EQ(plain.GetErrorFormat().size(), 21u);

  const EKorelEngineError withMessage(DBIERR_UNKNOWNDB, "MYDB", -7);
  EXPECT_EQ(withMessage.Message(), "MYDB");
  EXPECT_EQ(withMessage.NativeError(), -7);
}

TEST(EngineError, MessageIsCutAt255Characters) {
  const std::string longText(300, 'x');
  const EKorelEngineError e(DBIERR_INVALIDPARAM, longText);
  EXPECT_EQ(e.Message().size(), 255u);
  const EKorelEngineError copy = e;
  EXPECT_EQ(copy.Message(), std::string(255, 'x'));
}

TEST(EngineError, RaisingOperationsThrowTheRightClassAndCode) {
  try {
    RaiseEngineError(DBIERR_NA);
    FAIL();
  } catch (const EKorelEngineError& e) {
    EXPECT_EQ(e.Code(), DBIERR_NA);
    EXPECT_EQ(e.Message(), "");
  }
  try {
    RaiseEngineErrorMsg(DBIERR_INVALIDRECSTRUCT, "Table: X");
    FAIL();
  } catch (const EKorelEngineError& e) {
    EXPECT_EQ(e.Code(), DBIERR_INVALIDRECSTRUCT);
    EXPECT_EQ(e.Message(), "Table: X");
  }
  try {
    RaiseNotSupported();
    FAIL();
  } catch (const EKorelEngineError& e) {
    EXPECT_EQ(e.Code(), 0x3001);
    EXPECT_EQ(e.Message(), "");
  }
  EXPECT_THROW(RaiseEOF(), EKorelEOFError);
  EXPECT_THROW(RaiseBOF(), EKorelBOFError);
  try {
    RaiseEOF();
  } catch (const EKorelBoundryError& e) {
    EXPECT_EQ(e.Code(), 0x2202);
  }
  try {
    RaiseBOF();
  } catch (const EKorelBoundryError& e) {
    EXPECT_EQ(e.Code(), 0x2201);
  }
}

TEST(EngineError, FamilyDerivesFromTheSilentBase) {
  try {
    RaiseEOF();
  } catch (const ESilentException& e) {
    EXPECT_NE(dynamic_cast<const EKorelBoundryError*>(&e), nullptr);
    EXPECT_EQ(dynamic_cast<const EKorelBOFError*>(&e), nullptr);
  }
}

TEST(EngineError, ChecksRaiseOnlyWhenTheConditionFails) {
  EXPECT_NO_THROW(Check(true, DBIERR_NA));
  int object = 0;
  EXPECT_NO_THROW(CheckObject(&object));
  EXPECT_NO_THROW(CheckHandle(&object));

  const auto codeOf = [](auto&& fn) -> int {
    try {
      fn();
    } catch (const EKorelEngineError& e) {
      return e.Code();
    }
    return -1;
  };
  EXPECT_EQ(codeOf([] { Check(false, DBIERR_NOTINDEXED); }), DBIERR_NOTINDEXED);
  EXPECT_EQ(codeOf([] { CheckObject(nullptr); }), 0x2702);
  EXPECT_EQ(codeOf([] { CheckHandle(nullptr); }), 0x2706);
}

}  // namespace
}  // namespace korel
