#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Work a test left in flight ends here, while the application and its network manager are still there: a reply
// deleted with its manager never finishes, and whatever awaited it would stay suspended, and unfreed, for good.
// Requests still running are aborted (their server, a test's fake back end, is gone); what awaited them then runs to
// its end, retries and their pauses included, as do cancelled requests' queued aborts and posted resumptions.
void letPendingWorkEnd(QCoreApplication& app) {
  QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (!dispatcher) return;
  // A request's retries pause for at most 1.5 s in all after a failure of its transport.
  constexpr qint64 kRetryLingerMilliseconds = 2500;
  constexpr qint64 kLongestMilliseconds = 6000;
  QElapsedTimer elapsed;
  elapsed.start();
  std::optional<qint64> lastRequestSeen;
  int idlePasses = 0;
  while (elapsed.elapsed() < kLongestMilliseconds) {
    for (QNetworkReply* reply : app.findChildren<QNetworkReply*>()) {
      lastRequestSeen = elapsed.elapsed();
      if (reply->isRunning()) reply->abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (dispatcher->processEvents(QEventLoop::AllEvents)) {
      idlePasses = 0;
      continue;
    }
    ++idlePasses;
    const bool retriesMayFollow = lastRequestSeen && elapsed.elapsed() - *lastRequestSeen < kRetryLingerMilliseconds;
    if (idlePasses >= 5 && !retriesMayFollow) return;
    QThread::msleep(5);
  }
}

}  // namespace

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
  const int result = RUN_ALL_TESTS();
  letPendingWorkEnd(app);
  return result;
}
