#include "btrieve/btrieve_errors.h"

#include <algorithm>
#include <cstring>

#include "engine/result_codes.h"
#include "engine/text_format.h"
#include "platform/os/string_table.h"

namespace korel {

const std::array<TBtrStatusMapping, 65> kBtrStatusMappings{{
    {0, DBIERR_NONE},
    {1, DBIERR_INVALIDPARAM},
    {2, DBIERR_READERR},
    {3, DBIERR_READERR},
    {4, DBIERR_RECNOTFOUND},
    {5, DBIERR_NOUNIQUERECS},
    {6, DBIERR_NOSUCHINDEX},
    {7, DBIERR_INVALIDINDEXNAME},
    {8, DBIERR_NOCURRREC},
    {9, DBIERR_EOF},
    {9, DBIERR_BOF},  // shadowed by the row above
    {10, DBIERR_KEYVIOL},
    {11, DBIERR_INVALIDFILENAME},
    {12, DBIERR_NOSUCHFILE},
    {13, DBIERR_UNKNOWNFILE},
    {14, DBIERR_UNKNOWNFILE},
    {15, DBIERR_READERR},
    {16, DBIERR_WRITEERR},
    {17, DBIERR_CANNOTCLOSE},
    {18, DBIERR_NODISKSPACE},
    {19, DBIERR_SYSCORRUPT},
    {20, DBIERR_NOTINITIALIZED},
    {35, DBIERR_INVALIDDIR},
    {42, DBIERR_LOSTEXCLACCESS},
    {47, DBIERR_NOFILEHANDLES},
    {51, DBIERR_INVALIDPASSWORD},
    {66, DBIERR_DBLIMIT},
    {78, DBIERR_DEADLOCK},
    {80, DBIERR_FILEBUSY},
    {81, DBIERR_LOCKED},
    {82, DBIERR_NOCURRREC},
    {84, DBIERR_LOCKED},
    {85, DBIERR_FILEBUSY},
    {86, DBIERR_OPENTBLLIMIT},
    {87, DBIERR_CURSORLIMIT},
    {88, DBIERR_INVALIDMODE},
    {91, DBIERR_OSUNKNOWNSRVERR},
    {101, DBIERR_NOMEMORY},
    {130, DBIERR_LOCKFILELIMIT},
    {133, DBIERR_USECOUNT},
    {204, DBIERR_NOSUCHTABLE},
    {205, DBIERR_INVALIDPASSWORD},
    {206, DBIERR_CURSORLIMIT},
    {209, DBIERR_INVALIDUSRPASS},
    {211, DBIERR_RECTOOBIG},
    {231, DBIERR_INVALIDRECSTRUCT},
    {285, DBIERR_NOTABLESUPPORT},
    {348, DBIERR_UNKNOWNDB},
    {538, DBIERR_INVALIDIDXDESC},
    {2120, DBIERR_CLIENTSLIMIT},
    {-101, DBIERR_NONE},
    {-102, DBIERR_NONE},
    {-103, DBIERR_NONE},
    {-104, DBIERR_NONE},
    {-105, DBIERR_NONE},
    {-106, DBIERR_NONE},
    {-107, DBIERR_NONE},
    {-110, DBIERR_NONE},
    {-111, DBIERR_NONE},
    {-112, DBIERR_NONE},
    {-113, DBIERR_NONE},
    {-114, DBIERR_NONE},
    {-115, DBIERR_NONE},
    {-116, DBIERR_NONE},
    {-109, DBIERR_EOF},
}};

namespace {

int32_t SignExtend16(int32_t status) noexcept { return static_cast<int16_t>(status & 0xFFFF); }

}  // namespace

uint16_t BtrStatusToResultCode(int32_t status) noexcept {
  const int32_t s = SignExtend16(status);
  if (s == 0) return 0;
  for (const TBtrStatusMapping& row : kBtrStatusMappings) {
    if (row.Status == s) return row.Code;
  }
  return static_cast<uint16_t>(s);
}

std::string BtrStatusText(int32_t status) { return platform::LoadStr(kBtrStatusTextBase + SignExtend16(status)); }

EBtrieveEngineError::EBtrieveEngineError(int32_t status) noexcept : EBtrieveEngineError(status, {}) {}

EBtrieveEngineError::EBtrieveEngineError(int32_t status, std::string_view keyText) noexcept
    : EKorelEngineError(BtrStatusToResultCode(status), {}, SignExtend16(status)), keyText_{}, keyLength_(0) {
  const std::size_t n = std::min(keyText.size(), kBtrKeyTextMax);
  std::copy_n(keyText.data(), n, keyText_);
  keyText_[n] = '\0';
  keyLength_ = static_cast<uint16_t>(n);
}

std::string EBtrieveEngineError::GetDetailText() const {
  const std::string text = BtrStatusText(Status());
  std::string result;
  if (text.empty()) {
    result = FormatInt("Btrieve Error %d.", Status());
  } else {
    result = FormatIntText("Btrieve Status %d - %s", Status(), text) + ".";
    if (keyLength_ > 0) {
      result += "\r\nKey=[";
      result += KeyText();
      result += "]";
    }
  }
  if (result.size() > kBtrDetailTextMax) result.resize(kBtrDetailTextMax);
  return result;
}

void RaiseStatus(int32_t status) { RaiseStatusWithKey(status, {}); }

void RaiseStatusWithKey(int32_t status, std::string_view keyText) {
  if (SignExtend16(status) == kBtrStatusEndOfFile) RaiseEOF();
  throw EBtrieveEngineError(status, keyText);
}

}  // namespace korel
