// Mangled input never crashes the readers: it is either read or refused with
// the reader's own error.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/os/codepage.h"
#include "platform/os/registry_document.h"

namespace platform {
namespace {

constexpr const char* kValid =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Korel\\Btrieve\\Configuration\\Init]\r\n"
    "\"DLLName\"=\"wbtrv32.dll\"\r\n"
    "\"Path\"=\"C:\\\\Data\\\\\\\"q\\\"\"\r\n"
    "\"Pages\"=dword:00000010\r\n"
    "@=\"x\"\r\n"
    "\"Bin\"=hex(2):41,00,\\\r\n  42,00\r\n"
    "[-HKEY_LOCAL_MACHINE\\Software\\Korel\\Btrieve\\Aliases]\r\n";

TEST(BadInput, MangledRegistryFilesAreReadOrRefused) {
  std::mt19937 random(20240611);
  const std::string alphabet = "[]\\\"@=;:-,\r\n\t x0fF\xFF\xFE";
  for (int round = 0; round < 3000; ++round) {
    std::string content = kValid;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !content.empty(); ++e) {
      size_t at = random() % content.size();
      switch (random() % 3) {
        case 0: content[at] = alphabet[random() % alphabet.size()]; break;
        case 1: content.erase(at, 1 + random() % 8); break;
        default: content.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
    }
    if (round % 7 == 0) content = content.substr(0, random() % (content.size() + 1));
    try {
      RegistryDocument doc = RegistryDocument::Parse(content, "mangled.reg");
      // Whatever was read is written back in a form that reads again the same.
      std::string written = doc.Serialize();
      EXPECT_EQ(RegistryDocument::Parse(written, "rewritten.reg").Serialize(), written) << content;
    } catch (const RegistryError& e) {
      EXPECT_NE(std::string(e.what()).find("mangled.reg"), std::string::npos);
    }
  }
}

TEST(BadInput, RandomBytesCrossTheUtf8Border) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    std::string ansi = Utf8ToAnsi(bytes);
    EXPECT_LE(ansi.size(), bytes.size());
    // Program text always survives the trip to UTF-8 and back.
    EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(bytes)), bytes);
  }
}

}  // namespace
}  // namespace platform
