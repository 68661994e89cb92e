// Kill test, short form (the long one runs under the "slow" label).
#include "recman_crash_util.h"

namespace recman::test {
namespace {

TEST(RecmanCrash, KilledWriterLeavesEveryReportedChangeAndNothingHalfDone) {
  RunCrashRounds(8, 60, 20261212u);
}

}  // namespace
}  // namespace recman::test
