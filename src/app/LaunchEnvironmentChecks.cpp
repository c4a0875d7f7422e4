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

PreviewDiskCachePreference previewDiskCachePreference(const QString& stored) {
  if (stored == QStringLiteral("off")) return PreviewDiskCachePreference::off;
  const QString prefix = QStringLiteral("gb:");
  if (!stored.startsWith(prefix)) return PreviewDiskCachePreference::gb5;
  bool ok = false;
  const qlonglong value = stored.mid(prefix.size()).toLongLong(&ok);
  if (!ok) return PreviewDiskCachePreference::gb5;
  switch (value) {
    case 1:
      return PreviewDiskCachePreference::gb1;
    case 2:
      return PreviewDiskCachePreference::gb2;
    case 10:
      return PreviewDiskCachePreference::gb10;
    case 20:
      return PreviewDiskCachePreference::gb20;
    case 50:
      return PreviewDiskCachePreference::gb50;
    default:
      return PreviewDiskCachePreference::gb5;
  }
}

std::int64_t previewDiskCacheCapBytes(PreviewDiskCachePreference preference) {
  constexpr std::int64_t kGiB = 1073741824;
  switch (preference) {
    case PreviewDiskCachePreference::off:
      return 0;
    case PreviewDiskCachePreference::gb1:
      return kGiB;
    case PreviewDiskCachePreference::gb2:
      return 2 * kGiB;
    case PreviewDiskCachePreference::gb5:
      return 5 * kGiB;
    case PreviewDiskCachePreference::gb10:
      return 10 * kGiB;
    case PreviewDiskCachePreference::gb20:
      return 20 * kGiB;
    case PreviewDiskCachePreference::gb50:
      return 50 * kGiB;
  }
  return 5 * kGiB;
}

std::int64_t previewDiskCacheCapBytes(bool isTestOrPreviewHost, bool isVerificationMode, const QSettings& settings) {
  if (isTestOrPreviewHost || isVerificationMode) return 0;
  const QVariant stored = settings.value(kPreviewDiskCacheCapKey);
  if (!stored.isValid()) return previewDiskCacheCapBytes(PreviewDiskCachePreference::gb5);
  return previewDiskCacheCapBytes(previewDiskCachePreference(stored.toString()));
}

}  // namespace vorn
