/*
 * Each answer depends only on the environment or settings passed in, so a caller can try any
 * combination without touching the process.
 */
#include "app/LaunchEnvironmentChecks.h"

namespace vorn {

bool isRunningUnderTests(const LaunchEnvironment& environment) {
  return environment.contains(QStringLiteral("XCTestConfigurationFilePath")) ||
         environment.contains(QStringLiteral("XCTestBundlePath"));
}

bool isRunningUnderTestsOrPreviews(const LaunchEnvironment& environment) {
  if (isRunningUnderTests(environment)) return true;
  // Presence is not enough for this key: "0" or an empty value gives false.
  return environment.value(QStringLiteral("XCODE_RUNNING_FOR_PREVIEWS")) == QStringLiteral("1");
}

bool isRunningInPlayground(const LaunchEnvironment& environment) {
  return environment.contains(QStringLiteral("XCODE_RUNNING_FOR_PLAYGROUNDS"));
}

std::int64_t previewDiskCacheCapBytes(bool isTestOrPreviewHost, bool isVerificationMode, const QSettings& settings) {
  // Decided before the settings are read, so a stored cap cannot turn the cache on here.
  if (isTestOrPreviewHost || isVerificationMode) return 0;
  const QVariant stored = settings.value(kPreviewDiskCacheCapKey);
  if (!stored.isValid()) return PreviewDiskCachePreference().capBytes();
  return PreviewDiskCachePreference::fromStoredRaw(stored.toString()).capBytes();
}

}  // namespace vorn
