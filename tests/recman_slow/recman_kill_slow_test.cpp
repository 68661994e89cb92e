// Kill test, long form: many rounds, longer runs between kills, several seeds.
#include "recman_crash_util.h"

namespace recman::test {
namespace {

class RecmanKillSlow : public ::testing::TestWithParam<unsigned> {};

TEST_P(RecmanKillSlow, KilledWriterLeavesEveryReportedChangeAndNothingHalfDone) {
  RunCrashRounds(60, 400, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecmanKillSlow, ::testing::Values(1u, 2u, 3u));

}  // namespace
}  // namespace recman::test
