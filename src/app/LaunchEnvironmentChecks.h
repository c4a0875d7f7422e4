#pragma once

#include "app/AppLaunchConfiguration.h"

#include <QSettings>

#include <cstdint>
#include <optional>

namespace vorn {

// True when the process runs as a test or preview host: "XCTestConfigurationFilePath" or
// "XCTestBundlePath" present (any value), or "XCODE_RUNNING_FOR_PREVIEWS" exactly "1". Such hosts
// get no agent server and no preview disk cache.
bool isRunningUnderTestsOrPreviews(const LaunchEnvironment& environment);

// True when the software updater must not exist ("XCODE_RUNNING_FOR_PLAYGROUNDS" present).
bool isRunningInPlayground(const LaunchEnvironment& environment);

// The user's choice of preview disk-cache size, stored as "off" or "gb:<n>".
enum class PreviewDiskCachePreference { off, gb1, gb2, gb5, gb10, gb20, gb50 };

inline const QString kPreviewDiskCacheCapKey = QStringLiteral("PreviewDiskCache.capBytes.v1");

PreviewDiskCachePreference previewDiskCachePreference(const QString& stored);
std::int64_t previewDiskCacheCapBytes(PreviewDiskCachePreference preference);

// 0 for test hosts and verification runs; otherwise the stored choice, 5 GiB when none is stored.
std::int64_t previewDiskCacheCapBytes(bool isTestOrPreviewHost, bool isVerificationMode, const QSettings& settings);

}  // namespace vorn
