#include "tools/common/file_operations.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tools/common/btrieve_types.h"
#include "tools/common/sequential.h"

namespace tools {

void CreateFromDescription(const RecordManager& manager, const std::string& path, const std::string& descriptionName,
                           const std::string& descriptionText, const std::string& folder, bool replace) {
  Description d;
  std::string error;
  if (!ParseDescription(descriptionText, {folder}, d, error)) throw std::runtime_error(descriptionName + ": " + error);
  BtrFile::Create(manager, path, BuildCreateBuffer(d.spec), replace || d.replace);
}

uint64_t SaveRecords(BtrFile& file, int key, std::string& out) {
  uint64_t count = 0;
  std::vector<uint8_t> record;
  for (bool more = file.First(key, record); more; more = file.Next(record)) {
    AppendSequentialRecord(record, out);
    ++count;
  }
  out += kSequentialEof;
  return count;
}

uint64_t LoadRecords(BtrFile& file, const std::string& sequentialName, const std::string& content, bool emptyFirst) {
  // Check the whole file first so that a malformed one changes nothing.
  SequentialReader check(content);
  std::vector<uint8_t> record;
  while (check.Next(record)) {
  }
  if (!check.Error().empty()) throw std::runtime_error(sequentialName + ": " + check.Error());
  if (emptyFirst) file.DeleteAll();
  SequentialReader reader(content);
  uint64_t count = 0;
  while (reader.Next(record)) {
    file.Insert(record);
    ++count;
  }
  return count;
}

uint64_t CopyRecords(BtrFile& from, BtrFile& to) {
  uint64_t count = 0;
  std::vector<uint8_t> record;
  for (bool more = from.First(-1, record); more; more = from.Next(record)) {
    to.Insert(record);
    ++count;
  }
  return count;
}

void CloneFile(const RecordManager& manager, BtrFile& from, const std::string& to, bool replace) {
  FileSpec spec;
  std::string error;
  if (!ParseStatBuffer(from.Stat(), spec, error)) throw std::runtime_error(from.path() + ": " + error);
  BtrFile::Create(manager, to, BuildCreateBuffer(spec), replace);
}

std::string FormatStatistics(const FileSpec& spec) {
  std::string t;
  t += "Record length:  " + std::to_string(spec.recordLength) + "\n";
  t += "Page size:      " + std::to_string(spec.pageSize) + "\n";
  t += "Variable:       " + std::string(spec.variable() ? "yes" : "no") + "\n";
  t += "File flags:     0x" + [&] {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", spec.fileFlags);
    return std::string(hex);
  }() + "\n";
  t += "Records:        " + std::to_string(spec.recordCount) + "\n";
  t += "Keys:           " + std::to_string(spec.keys.size()) + "\n";
  for (size_t k = 0; k < spec.keys.size(); ++k) {
    const recman::KeyDef& key = spec.keys[k];
    const uint32_t unique = k < spec.uniqueValues.size() ? spec.uniqueValues[k] : 0;
    t += "Key " + std::to_string(k) + " (" + std::to_string(unique) + " unique values)\n";
    for (size_t s = 0; s < key.segments.size(); ++s) {
      const recman::KeySegment& g = key.segments[s];
      std::string flags;
      auto add = [&](uint16_t bit, const char* name) {
        if (g.flags & bit) flags += std::string(flags.empty() ? "" : ",") + name;
      };
      add(recman::kKeyDuplicates, "duplicates");
      add(recman::kKeyModifiable, "modifiable");
      add(recman::kKeyDescending, "descending");
      add(recman::kKeyCaseInsensitive, "case-insensitive");
      add(recman::kKeyAlternateCollation, "alternate");
      add(recman::kKeyRepeatingDuplicates, "repeating");
      add(recman::kKeyNullAllSegments, "null-all");
      add(recman::kKeyNullAnySegment, "null-any");
      t += "  segment " + std::to_string(s + 1) + ": position " + std::to_string(g.position) + ", length " +
           std::to_string(g.length) + ", type " + TypeName(g.type) + (flags.empty() ? "" : ", " + flags) + "\n";
    }
  }
  return t;
}

}  // namespace tools
