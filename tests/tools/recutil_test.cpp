#include <cstring>

#include "tests/tools/tools_test_support.h"
#include "tools/common/file_operations.h"
#include "tools/common/sequential.h"

namespace {

using tools_test::ToolsTest;

constexpr const char* kDescription =
    "record=24 variable=n key=2 page=1024\n"
    "position=1 length=4 duplicates=n modifiable=n type=integer segment=n\n"
    "position=5 length=12 duplicates=y modifiable=y type=string segment=y\n"
    "position=17 length=2 duplicates=y modifiable=y type=unsigned segment=n\n";

std::vector<uint8_t> Record(int32_t id, const std::string& name, uint16_t n) {
  std::vector<uint8_t> r(24, 0);
  std::memcpy(r.data(), &id, 4);
  std::memset(r.data() + 4, ' ', 12);
  std::memcpy(r.data() + 4, name.data(), std::min<size_t>(name.size(), 12));
  std::memcpy(r.data() + 16, &n, 2);
  r[20] = 0x1a;  // bytes the sequential format must carry through unchanged
  r[21] = '\r';
  r[22] = '\n';
  r[23] = 0x84;
  return r;
}

std::string SequentialOf(const std::vector<std::vector<uint8_t>>& records) {
  std::string s;
  for (const auto& r : records) tools::AppendSequentialRecord(r, s);
  return s + tools::kSequentialEof;
}

class RecutilTest : public ToolsTest {
protected:
  void CreateSample() {
    tools::CreateFromDescription(manager(), Path("a.dat"), "a.des", kDescription, "", false);
  }
};

TEST_F(RecutilTest, CreatedFileHasTheDescribedStatistics) {
  CreateSample();
  tools::BtrFile file(manager(), Path("a.dat"));
  file.Open();
  tools::FileSpec spec;
  std::string error;
  ASSERT_TRUE(tools::ParseStatBuffer(file.Stat(), spec, error)) << error;
  EXPECT_EQ(spec.recordLength, 24);
  EXPECT_EQ(spec.pageSize, 1024);
  ASSERT_EQ(spec.keys.size(), 2u);
  ASSERT_EQ(spec.keys[1].segments.size(), 2u);
  EXPECT_EQ(spec.keys[1].segments[1].position, 17);
  EXPECT_EQ(spec.keys[1].segments[1].type, 14);
  EXPECT_NE(spec.keys[1].segments[0].flags & recman::kKeyDuplicates, 0);
  EXPECT_NE(tools::FormatStatistics(spec).find("segment 2: position 17, length 2, type unsigned"), std::string::npos);
}

TEST_F(RecutilTest, LoadThenSaveGivesTheSameBytes) {
  CreateSample();
  // Inserted out of key order; saved in key 0 order they come back sorted.
  const std::string loaded = SequentialOf({Record(3, "Gamma", 1), Record(1, "Alpha", 2), Record(2, "Beta", 3)});
  const std::string sorted = SequentialOf({Record(1, "Alpha", 2), Record(2, "Beta", 3), Record(3, "Gamma", 1)});
  tools::BtrFile file(manager(), Path("a.dat"));
  file.Open();
  EXPECT_EQ(tools::LoadRecords(file, "in.seq", loaded, false), 3u);
  std::string byKey, physical, byName;
  EXPECT_EQ(tools::SaveRecords(file, 0, byKey), 3u);
  EXPECT_EQ(byKey, sorted);
  tools::SaveRecords(file, -1, physical);
  EXPECT_EQ(physical, loaded);
  tools::SaveRecords(file, 1, byName);
  EXPECT_EQ(byName, sorted);
}

TEST_F(RecutilTest, LoadWithReplaceEmptiesTheFileFirst) {
  CreateSample();
  tools::BtrFile file(manager(), Path("a.dat"));
  file.Open();
  tools::LoadRecords(file, "in.seq", SequentialOf({Record(1, "Old", 0), Record(2, "Old", 0)}), false);
  EXPECT_EQ(tools::LoadRecords(file, "in.seq", SequentialOf({Record(2, "New", 0)}), true), 1u);
  EXPECT_EQ(file.RecordCount(), 1u);
  std::string saved;
  tools::SaveRecords(file, 0, saved);
  EXPECT_EQ(saved, SequentialOf({Record(2, "New", 0)}));
}

TEST_F(RecutilTest, MalformedSequentialFileChangesNothing) {
  CreateSample();
  tools::BtrFile file(manager(), Path("a.dat"));
  file.Open();
  std::string bad = SequentialOf({Record(1, "Fine", 0)});
  bad.insert(bad.size() - 1, "7,short\r\n");
  try {
    tools::LoadRecords(file, "in.seq", bad, false);
    FAIL() << "the malformed file was loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("in.seq: record 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(file.RecordCount(), 0u);
}

TEST_F(RecutilTest, CloneAndCopyReproduceTheFile) {
  CreateSample();
  tools::BtrFile from(manager(), Path("a.dat"));
  from.Open();
  const std::string records = SequentialOf({Record(5, "E", 5), Record(4, "D", 4)});
  tools::LoadRecords(from, "in.seq", records, false);
  tools::CloneFile(manager(), from, Path("b.dat"), false);
  tools::BtrFile to(manager(), Path("b.dat"));
  to.Open();
  EXPECT_EQ(to.RecordCount(), 0u);
  EXPECT_EQ(tools::BuildCreateBuffer([&] {
              tools::FileSpec s;
              std::string e;
              tools::ParseStatBuffer(to.Stat(), s, e);
              s.recordCount = 0;
              return s;
            }()),
            tools::BuildCreateBuffer([&] {
              tools::FileSpec s;
              std::string e;
              tools::ParseStatBuffer(from.Stat(), s, e);
              return s;
            }()));
  EXPECT_EQ(tools::CopyRecords(from, to), 2u);
  std::string a, b;
  tools::SaveRecords(from, -1, a);
  tools::SaveRecords(to, -1, b);
  EXPECT_EQ(a, b);
}

TEST_F(RecutilTest, ProgramRunsEveryCommandAndNamesFileAndStatusOnErrors) {
  Write("a.des", kDescription);
  Write("in.seq", SequentialOf({Record(2, "Two", 2), Record(1, "One", 1)}));
  std::string out;
  ASSERT_EQ(RunTool("recutil create " + Path("a.dat") + " " + Path("a.des"), out), 0) << out;
  ASSERT_EQ(RunTool("recutil load " + Path("in.seq") + " " + Path("a.dat"), out), 0) << out;
  ASSERT_EQ(RunTool("recutil save " + Path("a.dat") + " " + Path("out.seq") + " --physical", out), 0) << out;
  EXPECT_EQ(Read("out.seq"), Read("in.seq"));
  ASSERT_EQ(RunTool("recutil stat " + Path("a.dat"), out), 0) << out;
  EXPECT_NE(out.find("Records:        2"), std::string::npos) << out;
  ASSERT_EQ(RunTool("recutil clone " + Path("a.dat") + " " + Path("c.dat"), out), 0) << out;
  ASSERT_EQ(RunTool("recutil copy " + Path("a.dat") + " " + Path("c.dat"), out), 0) << out;
  EXPECT_NE(out.find("Copied 2 records"), std::string::npos) << out;
  ASSERT_EQ(RunTool("recutil create --help", out), 0);
  EXPECT_NE(out.find("description file"), std::string::npos);

  // Errors: the file, the status text and the status number.
  EXPECT_EQ(RunTool("recutil stat " + Path("missing.dat"), out), 1);
  EXPECT_NE(out.find(Path("missing.dat") + ": open: "), std::string::npos) << out;
  EXPECT_NE(out.find(tools::StatusText(12) + " (status 12)"), std::string::npos) << out;
  EXPECT_EQ(RunTool("recutil create " + Path("a.dat") + " " + Path("a.des"), out), 1);
  EXPECT_NE(out.find("(status 59)"), std::string::npos) << out;
  EXPECT_EQ(RunTool("recutil load " + Path("in.seq") + " " + Path("a.dat"), out), 1);
  EXPECT_NE(out.find(Path("a.dat") + ": insert: "), std::string::npos) << out;
  EXPECT_NE(out.find("(status 5)"), std::string::npos) << out;
  Write("bad.des", "record=24 key=1\nposition=30 length=2 type=int segment=n\n");
  EXPECT_EQ(RunTool("recutil create " + Path("b.dat") + " " + Path("bad.des"), out), 1);
  EXPECT_NE(out.find(Path("bad.des") + ": line 2"), std::string::npos) << out;
  EXPECT_EQ(RunTool("recutil frobnicate", out), 2);
}

}  // namespace
