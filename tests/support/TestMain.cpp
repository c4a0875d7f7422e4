#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

// One main for every test executable: a QApplication on the offscreen platform unless the caller
// chose another, so widget tests run without a display. Settings go to a folder of this process's
// own, and so do caches: CTest runs test cases in parallel processes, and a setting one case writes must not leak into
// another running at the same time (or into the developer's own settings).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir settingsFolder;
  if (settingsFolder.isValid()) qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
  // Caches too (the preview disk cache of an application state, for one).
  QTemporaryDir cacheFolder;
  if (cacheFolder.isValid()) qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder.path()));
  // And the user's data (the saved system prompts of an application, for one).
  QTemporaryDir dataFolder;
  if (dataFolder.isValid()) qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder.path()));
  // A test host: the process-wide session keeps its tokens in memory and never touches the user's keyring.
  qputenv("XCTestBundlePath", "vorn-tests");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Studio Tests"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  return RUN_ALL_TESTS();
}
