#include "platform/os/regional.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <ctime>

#include "os_test_support.h"
#include "platform/os/registry.h"

namespace platform {
namespace {

constexpr const char* kInternational = "HKEY_CURRENT_USER\\Control Panel\\International";

class RegionalSettingsTest : public ::testing::Test {
protected:
  os_test::TempDir dir;
  os_test::ScopedEnv env{"KOREL_REGISTRY", dir / "registry.reg"};
};

TEST_F(RegionalSettingsTest, DefaultsWithoutRegistryValues) {
  RegionalSettings settings = LoadRegionalSettings();
  EXPECT_EQ(settings.shortDate, "M/d/yyyy");
  EXPECT_EQ(settings.longTime, "h:mm:ss AMPM");
  EXPECT_EQ(settings.decimalSeparator, '.');
}

TEST_F(RegionalSettingsTest, ValuesFromTheRegistry) {
  Registry registry = Registry::Default();
  registry.WriteString(kInternational, "sShortDate", "dd.MM.yyyy");
  registry.WriteString(kInternational, "sLongTime", "HH:mm:ss");
  registry.WriteString(kInternational, "sDecimal", ",");
  RegionalSettings settings = LoadRegionalSettings();
  EXPECT_EQ(settings.shortDate, "dd.MM.yyyy");
  EXPECT_EQ(settings.longTime, "HH:mm:ss");
  EXPECT_EQ(settings.decimalSeparator, ',');

  // Texts arrive in the program's character set: U+00B7 is byte 0xB7 in Windows-1252.
  registry.WriteString(kInternational, "sDecimal", "\u00B7");
  registry.WriteString(kInternational, "sShortDate", "d.\u00A0MM.yyyy");
  settings = LoadRegionalSettings();
  EXPECT_EQ(settings.decimalSeparator, '\xB7');
  EXPECT_EQ(settings.shortDate, "d.\xA0MM.yyyy");

  // An empty value keeps the default; a number where a text belongs is an error.
  registry.WriteString(kInternational, "sDecimal", "");
  EXPECT_EQ(LoadRegionalSettings().decimalSeparator, '.');
  registry.WriteDword(kInternational, "sShortDate", 1);
  EXPECT_THROW(LoadRegionalSettings(), RegistryError);
}

TEST(TimeZoneBias, FollowsTheCLibrarysZone) {
  struct Case {
    const char* tz;
    int bias;
    int daylightBias;
  };
  const Case cases[] = {
      {"UTC0", 0, 0},
      {"EST5EDT,M3.2.0,M11.1.0", 300, -60},         // west of Greenwich: positive
      {"CET-1CEST,M3.5.0,M10.5.0/3", -60, -60},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", -600, -60},  // summer in January
      {"IST-5:30", -330, 0},
  };
  for (const Case& c : cases) {
    os_test::ScopedEnv tz("TZ", c.tz);
    TimeZoneBias bias = ComputeTimeZoneBias();
    EXPECT_EQ(bias.bias, c.bias) << c.tz;
    EXPECT_EQ(bias.standardBias, 0) << c.tz;
    EXPECT_EQ(bias.daylightBias, c.daylightBias) << c.tz;
  }
  ::tzset();
}

TEST(NetworkUserName, IsTheLoginNameOfTheProcessUser) {
  std::string expected;
  if (const passwd* pw = ::getpwuid(::geteuid())) expected = pw->pw_name;
  if (expected.empty()) GTEST_SKIP() << "the user database has no entry for this user";
  EXPECT_EQ(NetworkUserName(), expected);
}

}  // namespace
}  // namespace platform
