#pragma once
// A working folder with six skeleton files, an old and a new company folder,
// and in-memory tables for the six old files and six skeletons.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/conversion/conversion_run.h"
#include "memory_table.h"
#include "recording_operator.h"

namespace conversion::testing {

extern const std::vector<std::string> kBases;  // in conversion order

std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// Holds an open-file-description lock on a file, as another program would.
class HeldFile {
public:
  explicit HeldFile(const std::filesystem::path& path);
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool locked() const { return locked_; }

private:
  int fd_ = -1;
  bool locked_ = false;
};

// A fresh folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

class ConversionFixture : public ::testing::Test {
protected:
  ConversionFixture();

  std::string OldName(const std::string& base) const { return oldDir.string() + "\\" + base + ".dat"; }
  std::string SkeletonName(const std::string& base) const { return workDir.string() + "\\" + base + ".skn"; }
  StoredTable& OldTable(const std::string& base) { return store[OldName(base)]; }
  StoredTable& Skeleton(const std::string& base) { return store[SkeletonName(base)]; }
  std::filesystem::path SkeletonFile(const std::string& base) const { return workDir / (base + ".skn"); }
  std::filesystem::path Destination(const std::string& base) const { return newDir / (base + ".dat"); }
  std::string ReportText() const { return ReadFileBytes(workDir / "conversion-report.txt"); }

  // Old records of one base, two fields ID (integer) and NAME (string of 10).
  void SetOldRecords(const std::string& base, int count);

  RunOutcome Run();
  RunOutcome Run(const std::string& oldFolder, const std::string& newFolder);

  TemporaryFolder root;
  std::filesystem::path workDir;
  std::filesystem::path oldDir;
  std::filesystem::path newDir;
  MemoryStore store;
  OperationLog log;
  MemoryTable tOldFile{"tOldFile", store, log};
  MemoryTable tNewFile{"tNewFile", store, log};
  RecordingOperator screen{log};
};

}  // namespace conversion::testing
