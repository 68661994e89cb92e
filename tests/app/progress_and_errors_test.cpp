// The run's progress arithmetic and the error report's text.
#include <gtest/gtest.h>

#include "app/conversion/error_report.h"
#include "app/conversion/progress.h"
#include "engine/silent_exception.h"

namespace conversion {
namespace {

struct PercentageCase {
  int64_t n;
  int64_t count;
  int64_t expected;
};

TEST(FilePercentage, RoundsToNearestWithHalvesToEven) {
  const PercentageCase cases[] = {
      {1, 8, 12},   {3, 8, 38},  {5, 8, 62},  {7, 8, 88},   {8, 8, 100},  {1, 3, 33},
      {2, 3, 67},   {1, 200, 0}, {1, 40, 2},  {3, 40, 8},   {1, -1, -100}, {2, 1, 200},
      {1, 0, 100},  {5, 0, 100}, {2147483647, 2147483647, 100}, {2147483647, 1, 214748364700},
  };
  for (const PercentageCase& c : cases) {
    EXPECT_EQ(FilePercentage(c.n, c.count), c.expected) << c.n << "/" << c.count;
  }
}

TEST(BarPosition, ClampsToTheBarsRange) {
  EXPECT_EQ(BarPosition(-100), 0);
  EXPECT_EQ(BarPosition(0), 0);
  EXPECT_EQ(BarPosition(57), 57);
  EXPECT_EQ(BarPosition(100), 100);
  EXPECT_EQ(BarPosition(214748364700), 100);
}

TEST(ErrorReportText, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Key violation", "Key violation."},
      {"Error 95", "Error 95."},
      {"list [a]", "list [a]."},
      {"Done.", "Done."},
      {"Stop!", "Stop!"},
      {"(see above)", "(see above)"},  // ')' sorts before '.'
      {"a,", "a,"},
      {"Ende \xe4", "Ende \xe4."},  // characters above 127 sort after '.'
      {"path/", "path/."},
  };
  for (const auto& [message, shown] : cases) EXPECT_EQ(ErrorReportText(message), shown) << message;
}

TEST(ErrorMessage, TakesTheMessageOfTheErrorAndNoneForSilentErrors) {
  EXPECT_EQ(ErrorMessage(std::make_exception_ptr(std::runtime_error("boom"))), "boom");
  EXPECT_EQ(ErrorMessage(std::make_exception_ptr(korel::ESilentException())), std::nullopt);
  EXPECT_EQ(ErrorMessage(std::make_exception_ptr(42)), "Unknown error");
}

}  // namespace
}  // namespace conversion
