#include "conversion_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace conversion::testing {

const std::vector<std::string> kBases{"letallsn", "letsrln", "letcalls", "letconsm", "letparam", "synparam"};

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

HeldFile::HeldFile(const std::filesystem::path& path) {
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return;
  struct flock lock {};
  lock.l_type = F_RDLCK;  // a shared lock, as the record manager holds on an open file
  lock.l_whence = SEEK_SET;
  locked_ = ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "veldorconv-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ConversionFixture::ConversionFixture()
    : workDir(root.path() / "work"), oldDir(root.path() / "old"), newDir(root.path() / "new") {
  for (const auto& dir : {workDir, oldDir, newDir}) std::filesystem::create_directories(dir);
  for (const std::string& base : kBases) {
    WriteFileBytes(SkeletonFile(base), "skeleton bytes of " + base + std::string(1, '\0') + "\xff end");
    WriteFileBytes(Destination(base), "data of the new company before the run: " + base);
    Skeleton(base).fields = {{"ID", MemoryKind::Integer, 0}, {"NAME", MemoryKind::String, 10}};
    Skeleton(base).records = {{"99", "stale"}};  // emptied by every run
    SetOldRecords(base, 2);
  }
}

void ConversionFixture::SetOldRecords(const std::string& base, int count) {
  StoredTable& table = OldTable(base);
  table.fields = {{"ID", MemoryKind::Integer, 0}, {"NAME", MemoryKind::String, 10}};
  table.records.clear();
  for (int i = 1; i <= count; ++i) table.records.push_back({std::to_string(i), base.substr(0, 4) + std::to_string(i)});
}

RunOutcome ConversionFixture::Run() { return Run(oldDir.string(), newDir.string()); }

RunOutcome ConversionFixture::Run(const std::string& oldFolder, const std::string& newFolder) {
  ConversionRun run(tOldFile, tNewFile, screen, workDir.string());
  return run.Button2Click(oldFolder, newFolder);
}

}  // namespace conversion::testing
