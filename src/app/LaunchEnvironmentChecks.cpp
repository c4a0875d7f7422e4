#include "app/LaunchEnvironmentChecks.h"

namespace vorn {

bool isRunningUnderTestsOrPreviews(const LaunchEnvironment& environment) {
  if (environment.isEmpty()) return false;
  if (environment.contains(QStringLiteral("XCTestConfigurationFilePath"))) return true;
  if (environment.contains(QStringLiteral("XCTestBundlePath"))) return true;
  return environment.value(QStringLiteral("XCODE_RUNNING_FOR_PREVIEWS")) == QStringLiteral("1");
}

bool isRunningInPlayground(const LaunchEnvironment& environment) {
  return environment.contains(QStringLiteral("XCODE_RUNNING_FOR_PLAYGROUNDS"));
}

std::int64_t previewDiskCacheCapBytes(bool isTestOrPreviewHost, bool isVerificationMode, const QSettings& settings) {
  if (isTestOrPreviewHost || isVerificationMode) return 0;
  const QVariant stored = settings.value(kPreviewDiskCacheCapKey);
  if (!stored.isValid()) return PreviewDiskCachePreference().capBytes();
  return PreviewDiskCachePreference::fromStoredRaw(stored.toString()).capBytes();
}

}  // namespace vorn
