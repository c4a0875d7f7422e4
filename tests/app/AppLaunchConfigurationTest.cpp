/*
 * Checks how launch inputs become settings. One table runs AppLaunchConfiguration::resolve over
 * arguments, environment variables and build settings, and compares the mode, DSN and environment
 * name that come out. The remaining tests cover the checks for test, preview and playground hosts,
 * and the size limit of the preview disk cache as read from a settings file. Inputs are passed in
 * as values or through a temporary store, so the real environment of the test run plays no part in
 * the expected results.
 */
#include "app/AppLaunchConfiguration.h"
#include "app/LaunchEnvironmentChecks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

// Stands first in each row's arguments, as the program path does in a real argument list.
const QString kProgram = QStringLiteral("/usr/bin/vorn-studio");

// The first three fields after the name are the inputs to resolve; the last three are what it has
// to return.
struct LaunchCase {
  const char* name;
  QStringList arguments;
  LaunchEnvironment environment;
  QVariantMap info;
  AppLaunchMode mode;
  // Rows write either std::nullopt or {} here, and both mean that no DSN was found.
  std::optional<QString> dsn;
  // Not optional, because resolve falls back to "development" when no source names an environment.
  QString environmentName;
};

// Sources are tried in order: the SENTRY_ variable, then the VORN_SENTRY_ one, then the build
// settings. A value that is blank after trimming counts as absent, so the search goes on: ""
// followed by " staging " gives "staging". The verification switch is stricter and is not trimmed:
// " 1" and "true" leave the mode standard.
TEST(AppLaunchConfiguration, ResolvesModeAndCrashReportingFromArgumentsEnvironmentAndBuildSettings) {
  const QString dsn = QStringLiteral("https://key@reports.example/1");
  // Differs from dsn so that a row shows which source won.
  const QString info = QStringLiteral("https://info@reports.example/2");
  const std::vector<LaunchCase> cases = {
      {"program path alone", {kProgram}, {}, {}, AppLaunchMode::standard, std::nullopt, "development"},
      {"flag argument", {kProgram, "--vorn-verification-mode"}, {}, {}, AppLaunchMode::verification, {}, "development"},
      {"flag anywhere, env too",
       {kProgram, "a", "--vorn-verification-mode", "b"},
       {{"VORN_VERIFICATION_MODE", "1"}},
       {},
       AppLaunchMode::verification,
       {},
       "development"},
      {"flag with a value does not count",
       {kProgram, "--vorn-verification-mode=1"},
       {},
       {},
       AppLaunchMode::standard,
       {},
       "development"},
      {"flag in capitals does not count",
       {kProgram, "--VORN-VERIFICATION-MODE"},
       {},
       {},
       AppLaunchMode::standard,
       {},
       "development"},
      {"env 1", {kProgram}, {{"VORN_VERIFICATION_MODE", "1"}}, {}, AppLaunchMode::verification, {}, "development"},
      {"env true", {kProgram}, {{"VORN_VERIFICATION_MODE", "true"}}, {}, AppLaunchMode::standard, {}, "development"},
      {"env spaced 1", {kProgram}, {{"VORN_VERIFICATION_MODE", " 1"}}, {}, AppLaunchMode::standard, {}, "development"},
      {"blank first DSN falls to the second",
       {kProgram},
       {{"SENTRY_DSN", "   "}, {"VORN_SENTRY_DSN", dsn}},
       {},
       AppLaunchMode::standard,
       dsn,
       "development"},
      {"DSN trimmed of spaces and line break",
       {kProgram},
       {{"SENTRY_DSN", "  " + dsn + "\n"}},
       {},
       AppLaunchMode::standard,
       dsn,
       "development"},
      {"first DSN wins",
       {kProgram},
       {{"SENTRY_DSN", dsn}, {"VORN_SENTRY_DSN", "other"}},
       {{"SentryDSN", info}},
       AppLaunchMode::standard,
       dsn,
       "development"},
      {"build settings DSN", {kProgram}, {}, {{"SentryDSN", info}}, AppLaunchMode::standard, info, "development"},
      {"non-text build DSN is absent",
       {kProgram},
       {},
       {{"SentryDSN", 42}},
       AppLaunchMode::standard,
       std::nullopt,
       "development"},
      {"blank environments fall to the default",
       {kProgram},
       {{"SENTRY_ENVIRONMENT", " "}, {"VORN_SENTRY_ENVIRONMENT", "\n"}},
       {{"SentryEnvironment", "  "}},
       AppLaunchMode::standard,
       std::nullopt,
       "development"},
      {"empty first environment falls to the second",
       {kProgram},
       {{"SENTRY_ENVIRONMENT", ""}, {"VORN_SENTRY_ENVIRONMENT", " staging "}},
       {},
       AppLaunchMode::standard,
       std::nullopt,
       "staging"},
      {"build settings environment",
       {kProgram},
       {},
       {{"SentryEnvironment", "production"}},
       AppLaunchMode::standard,
       std::nullopt,
       "production"},
  };
  for (const auto& c : cases) {
    const auto config = AppLaunchConfiguration::resolve(c.arguments, c.environment, c.info);
    EXPECT_EQ(config.mode, c.mode) << c.name;
    EXPECT_EQ(config.sentry.dsn, c.dsn) << c.name;
    EXPECT_EQ(config.sentry.environment, c.environmentName) << c.name;
    // Resolving twice from the same inputs gives equal configurations.
    EXPECT_EQ(config, AppLaunchConfiguration::resolve(c.arguments, c.environment, c.info)) << c.name;
  }
}

// The variables are not judged alike. The preview one counts when it is "1" and not when it is
// "0", while XCTestBundlePath counts by being present, even with an empty value.
TEST(LaunchEnvironmentChecks, DetectsTestAndPreviewHosts) {
  const std::vector<std::pair<LaunchEnvironment, bool>> cases = {
      {{}, false},
      {{{"XCODE_RUNNING_FOR_PREVIEWS", "0"}}, false},
      {{{"XCODE_RUNNING_FOR_PREVIEWS", "1"}}, true},
      {{{"XCTestBundlePath", ""}}, true},
      {{{"XCTestConfigurationFilePath", "/x"}}, true},
      {{{"HOME", "/home/me"}}, false},
  };
  for (const auto& [environment, expected] : cases) {
    // The message lists names without values, so both preview rows print the same key; the
    // expected value tells them apart.
    EXPECT_EQ(isRunningUnderTestsOrPreviews(environment), expected) << environment.keys().join(',').toStdString();
  }
  EXPECT_TRUE(isRunningInPlayground({{"XCODE_RUNNING_FOR_PLAYGROUNDS", ""}}));
  EXPECT_FALSE(isRunningInPlayground({}));
}

// The stored text has to be one of the known choices; a number after "gb" is not simply multiplied
// out. "gb10" gives 10 GiB, but "gb7" gives the default of 5 GiB, as do an absent key and "GB10".
// "off" gives 0, while "Off" is unknown and gives the default.
TEST(LaunchEnvironmentChecks, PreviewDiskCacheCapFollowsTheStoredChoice) {
  // Needs 64 bits: 50 * kGiB is 53687091200, beyond the range of a 32-bit integer.
  constexpr std::int64_t kGiB = 1073741824;
  const std::vector<std::pair<std::optional<QString>, std::int64_t>> cases = {
      {std::nullopt, 5 * kGiB},
      {QStringLiteral("off"), 0},
      {QStringLiteral("gb1"), kGiB},
      {QStringLiteral("gb2"), 2 * kGiB},
      {QStringLiteral("gb10"), 10 * kGiB},
      {QStringLiteral("gb+20"), 20 * kGiB},
      {QStringLiteral("gb50"), 50 * kGiB},
      {QStringLiteral("gb5"), 5 * kGiB},
      {QStringLiteral("gb7"), 5 * kGiB},
      {QStringLiteral("gb"), 5 * kGiB},
      {QStringLiteral("gb-10"), 5 * kGiB},
      {QStringLiteral("gbten"), 5 * kGiB},
      {QStringLiteral("GB10"), 5 * kGiB},
      // The form an earlier reader expected is not what the General pane writes.
      {QStringLiteral("gb:10"), 5 * kGiB},
      {QStringLiteral("10"), 5 * kGiB},
      {QStringLiteral("Off"), 5 * kGiB},
  };
  // Declared outside the loop, so the rows share one settings file.
  test::TempDir store;
  for (const auto& [stored, expected] : cases) {
    QSettings settings(store.path(QStringLiteral("settings.ini")), QSettings::IniFormat);
    // Drops the choice an earlier row wrote. Without this, a nullopt row placed after another
    // would read that row's value.
    settings.clear();
    // A nullopt row leaves the key unset, which is a different case from storing an empty string.
    if (stored) settings.setValue(kPreviewDiskCacheCapKey, *stored);
    EXPECT_EQ(previewDiskCacheCapBytes(false, false, settings), expected) << stored.value_or("<absent>").toStdString();
    // Verification runs and test hosts never cache previews on disk, whatever the choice.
    EXPECT_EQ(previewDiskCacheCapBytes(true, false, settings), 0);
    // Either flag is enough by itself to turn the cache off; the call above sets the first and
    // this one the second.
    EXPECT_EQ(previewDiskCacheCapBytes(false, true, settings), 0);
  }
}

}  // namespace
}  // namespace vorn
