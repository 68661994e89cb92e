#include <gtest/gtest.h>

#include "platform/recman/keys.h"
#include "tools/common/description.h"

namespace {

using tools::Description;

TEST(DescriptionTest, ReadsFileAndKeyElements) {
  const char* text =
      "/* serial numbers\n   two keys */\n"
      "record=100 variable=y key=2 page=1024 replace=y truncate=n\n"
      "position=1 length=20 duplicates=n modifiable=n type=string segment=n\n"
      "position=21 length=4 duplicates=y modifiable=y type=int descending=y segment=y\n"
      "position=25 length=10 duplicates=y modifiable=y type=zstring caseinsensitive=y segment=n\n";
  Description d;
  std::string error;
  ASSERT_TRUE(tools::ParseDescription(text, {}, d, error)) << error;
  EXPECT_EQ(d.spec.recordLength, 100);
  EXPECT_EQ(d.spec.pageSize, 1024);
  EXPECT_TRUE(d.spec.variable());
  EXPECT_TRUE(d.replace);
  ASSERT_EQ(d.spec.keys.size(), 2u);
  ASSERT_EQ(d.spec.keys[0].segments.size(), 1u);
  EXPECT_EQ(d.spec.keys[0].segments[0].flags, 0);
  ASSERT_EQ(d.spec.keys[1].segments.size(), 2u);
  const recman::KeySegment& s = d.spec.keys[1].segments[0];
  EXPECT_EQ(s.position, 21);
  EXPECT_EQ(s.length, 4);
  EXPECT_EQ(s.type, 1);
  EXPECT_EQ(s.flags, recman::kKeyDuplicates | recman::kKeyModifiable | recman::kKeyDescending);
  EXPECT_EQ(d.spec.keys[1].segments[1].type, 11);
  EXPECT_TRUE(d.spec.keys[1].segments[1].flags & recman::kKeyCaseInsensitive);
}

TEST(DescriptionTest, WrittenDescriptionReadsBackTheSame) {
  tools::FileSpec spec;
  spec.recordLength = 64;
  spec.pageSize = 2048;
  spec.keys.resize(2);
  spec.keys[0].segments = {{1, 8, recman::kKeyModifiable, 14, 0, 0}};
  spec.keys[1].segments = {{9, 2, recman::kKeyDuplicates | recman::kKeyNullAllSegments, 1, 0x20, 0},
                           {11, 30, recman::kKeyDuplicates | recman::kKeyCaseInsensitive, 0, 0, 0}};
  Description d;
  std::string error;
  ASSERT_TRUE(tools::ParseDescription(tools::WriteDescription(spec), {}, d, error)) << error;
  EXPECT_EQ(tools::BuildCreateBuffer(d.spec), tools::BuildCreateBuffer(spec));
}

struct BadDescription {
  const char* text;
  const char* where;  // expected start of the error
  const char* what;   // expected part of the error
};

TEST(DescriptionTest, RejectsBadDescriptionsWithTheirLine) {
  const BadDescription cases[] = {
      {"key=0 page=512", "line 1", "no record="},
      {"record=10\nkey=1\nposition=1 length=4 type=integer segment=n flavour=y", "line 3", "unknown key element"},
      {"record=10 key=1\nposition=11 length=1 type=string segment=n", "line 2", "number from 1 to 10"},
      {"record=10 key=1\n\nposition=1 length=2 type=blob segment=n", "line 3", "unknown key type"},
      {"record=10 key=2\nposition=1 length=2 type=int segment=n", "line 2", "key=2 but 1 keys are described"},
      {"record=10 key=1\nposition=1 length=2 type=int segment=y", "line 2", "segment=y"},
      {"record=10 page=1000 key=0", "line 1", "multiple of 512"},
      {"record=10 key=1\nposition=1 type=int segment=n", "line 2", "no length="},
      {"record=10 key=1 /* open", "line 1", "comment"},
      {"record=10 key=1\nposition=1 length=2 duplicates=maybe segment=n", "line 2", "y or n"},
      {"record=10 key=1 position=1 length=2 type=int alternate=y segment=n", "line 1", "name="},
      {"record=10 data=n key=0", "line 1", "key-only"},
      {"record=10 key=0 junk", "line 1", "keyword=value"},
  };
  for (const BadDescription& c : cases) {
    Description d;
    std::string error;
    EXPECT_FALSE(tools::ParseDescription(c.text, {}, d, error)) << c.text;
    EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.what), std::string::npos) << c.text << " -> " << error;
  }
}

}  // namespace
