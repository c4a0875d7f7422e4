#pragma once

#include "app/AppLaunchConfiguration.h"
#include "preferences/PreviewDiskCachePreference.h"

#include <QSettings>

#include <cstdint>

namespace vorn {

// True when the process runs as a test host: "XCTestConfigurationFilePath" or "XCTestBundlePath" present (any
// value). Its session tokens stay in memory and never reach the keyring.
bool isRunningUnderTests(const LaunchEnvironment& environment);

// True when the process runs as a test or preview host: "XCTestConfigurationFilePath" or
// "XCTestBundlePath" present (any value), or "XCODE_RUNNING_FOR_PREVIEWS" exactly "1". Such hosts
// get no agent server and no preview disk cache.
bool isRunningUnderTestsOrPreviews(const LaunchEnvironment& environment);

// True when the software updater must not exist ("XCODE_RUNNING_FOR_PLAYGROUNDS" present).
bool isRunningInPlayground(const LaunchEnvironment& environment);

inline const QString kPreviewDiskCacheCapKey = QString::fromLatin1(PreviewDiskCachePreference::kStorageKey);

// 0 for test hosts and verification runs; otherwise the stored choice, read the way the General pane
// writes it, 5 GiB when none is stored.
std::int64_t previewDiskCacheCapBytes(bool isTestOrPreviewHost, bool isVerificationMode, const QSettings& settings);

}  // namespace vorn
