#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include "platform/HardwareSignals.h"
#include "platform/ProcessKeeps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <execinfo.h>
#include <unistd.h>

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

// Each test starts with the pointer away from every window and no button held. QTest's pointer outlives a test:
// the buttons it last pressed stay down for the next test's moves, and Qt drops a move to the place of the last
// pointer event, so a test whose first move lands where an earlier test last clicked never reaches its control
// (no enter, no hover). A move that no window receives puts the pointer far away. The platform's cursor goes back
// to where it was when the process started: QTest moves it (QCursor::setPos) for a move without buttons, a move to
// where it already is does nothing, and a window shown under it takes it as hovering, so a test must find it where
// its first run in a fresh process did.
class PointerReset : public ::testing::EmptyTestEventListener {
 public:
  explicit PointerReset(QPoint startingCursor) : m_startingCursor(startingCursor) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    QTestPrivate::qtestMouseButtons = Qt::NoButton;
    // The platform reports the cursor's move as events of its own; they are taken now, not in the middle of the
    // test, where they would take the pointer away from what the test had just moved it to.
    if (QCursor::pos() != m_startingCursor) {
      QCursor::setPos(m_startingCursor);
      QCoreApplication::processEvents();
    }
    const QPointF nowhere(-100000, -100000);
    // Far enough on, too, that a test's first click never makes a double click with the last one.
    QTest::lastMouseTimestamp += QTest::mouseDoubleClickInterval;
    qt_handleMouseEvent(nullptr, nowhere, nowhere, Qt::NoButton, Qt::NoButton, QEvent::MouseMove, Qt::NoModifier,
                        QTest::lastMouseTimestamp);
    // The application's own record of the buttons held is not QTest's, and an earlier test can leave a button down
    // there (a double click that swaps the label it was sent to for an editor does): it is released, nowhere.
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
      if (!(held & button)) continue;
      qt_handleMouseEvent(nullptr, nowhere, nowhere, Qt::NoButton, button, QEvent::MouseButtonRelease, Qt::NoModifier,
                          ++QTest::lastMouseTimestamp);
    }
  }

 private:
  const QPoint m_startingCursor;
};

// Each test starts from the process as a fresh one would be. What the last test left to be deleted later goes
// first, as it may still hold on to a keep; then what earlier tests left in the process's keeps (caches keyed by ids a
// test uses again, kept pixel memory, services made once) is let go of, the settings stored in this run's settings
// folder are emptied and this run's data folder (the Library, the projects, saved prompts) is emptied. Run before each
// test rather than after, so that what a test's last work did once it ended (a reply, a deletion that came late) is
// gone too. The settings folder is the one the main gives QSettings; the settings are emptied through its files, so
// that every file of it is (the organisation's as well as the application's).
class ProcessStateReset : public ::testing::EmptyTestEventListener {
 public:
  ProcessStateReset(QString settingsFolder, QString dataFolder)
      : m_settingsFolder(std::move(settingsFolder)), m_dataFolder(std::move(dataFolder)) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vorn::processkeeps::forgetAll();
    if (!m_settingsFolder.isEmpty()) {
      QDirIterator files(m_settingsFolder, {QStringLiteral("*.conf")}, QDir::Files, QDirIterator::Subdirectories);
      while (files.hasNext()) {
        QSettings settings(files.next(), QSettings::IniFormat);
        settings.clear();
        settings.sync();
      }
    }
    if (!m_dataFolder.isEmpty()) {
      const QDir data(m_dataFolder);
      for (const QFileInfo& entry : data.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink()) {
          QDir(entry.filePath()).removeRecursively();
        } else {
          QFile::remove(entry.filePath());
        }
      }
    }
  }

 private:
  QString m_settingsFolder;
  QString m_dataFolder;
};

// The packages of the faces the tests render with: the font packages scripts/install-deps installs.
constexpr const char* kProjectFontPackages[] = {"fonts-noto-core", "fonts-dejavu-core"};

// Points fontconfig at a configuration of this run's own, in `folder`: the machine's configuration (its rules for
// hinting, antialiasing and family preferences) with every face rejected but those of the project's font packages
// (an empty pattern matches every face; a face is accepted by its file, one pattern each, as a rejected glob would
// shut out the folders too).
// Another font package (ghostscript brings Noto Sans Mono and the URW faces) would otherwise take "monospace", or a
// glyph the chosen face lacks, and every size and picture a test compares would move with what else the machine has.
// Leaves fontconfig as it is, saying why, when a package's file list cannot be read.
void renderWithTheProjectsFontsOnly(const QString& folder) {
  QString accepted;
  for (const char* package : kProjectFontPackages) {
    QFile list(QStringLiteral("/var/lib/dpkg/info/%1.list").arg(QLatin1String(package)));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
      fprintf(stderr, "The tests render with the machine's fonts: %s is not installed (scripts/install-deps).\n",
              package);
      return;
    }
    for (const QByteArray& line : list.readAll().split('\n')) {
      const QString path = QString::fromUtf8(line.trimmed());
      const QString suffix = QFileInfo(path).suffix().toLower();
      if (suffix != u"ttf" && suffix != u"otf" && suffix != u"ttc") continue;
      accepted += QStringLiteral("      <pattern><patelt name=\"file\"><string>%1</string></patelt></pattern>\n")
                      .arg(path.toHtmlEscaped());
    }
  }
  // The caller's own configuration when it names one, the system's otherwise.
  const QString base = qEnvironmentVariableIsEmpty("FONTCONFIG_FILE") ? QStringLiteral("/etc/fonts/fonts.conf")
                                                                       : qEnvironmentVariable("FONTCONFIG_FILE");
  const QString configuration =
      QStringLiteral(
          "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
          "  <include ignore_missing=\"yes\">%1</include>\n"
          "  <selectfont>\n    <rejectfont>\n      <pattern/>\n    </rejectfont>\n"
          "    <acceptfont>\n%2    </acceptfont>\n  </selectfont>\n</fontconfig>\n")
          .arg(QFileInfo(base).absoluteFilePath().toHtmlEscaped(), accepted);
  QFile file(folder + QStringLiteral("/fonts.conf"));
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(configuration.toUtf8()) < 0) {
    fprintf(stderr, "The tests render with the machine's fonts: %s cannot be written.\n",
            qPrintable(file.fileName()));
    return;
  }
  file.close();
  qputenv("FONTCONFIG_FILE", QFile::encodeName(file.fileName()));
}

// The machine's fixed facts (its memory and cores) as the system reads them, and its live signals always calm: no
// heat, no memory pressure, no low-power mode. The process's hardware profile reads these in every test, so that a test
// finds the same effects, motions and budgets on a busy or hot machine with its memory nearly gone as on an idle one;
// a test of those signals gives a profile of its own a source of its own, or reports the change to the profile itself.
class CalmHardwareSignals final : public vorn::HardwareSignalSource {
 public:
  std::uint64_t physicalMemoryBytes() const override { return m_machine.physicalMemoryBytes(); }
  int activeProcessorCount() const override { return m_machine.activeProcessorCount(); }
  int performanceCoreCount() const override { return m_machine.performanceCoreCount(); }
  bool isArm64() const override { return m_machine.isArm64(); }
  vorn::ThermalState thermalState() const override { return vorn::ThermalState::nominal; }
  vorn::MemoryPressureLevel memoryPressure() const override { return vorn::MemoryPressureLevel::nominal; }
  bool isLowPowerEnabled() const override { return false; }

 private:
  const vorn::SystemHardwareSignals m_machine;
};

// Qt's reports of an object used from a thread it does not belong to: a timer stopped, an object deleted or a child
// made from another thread than the object's own. Each is a race on the object's thread data that can crash the
// process much later, far from its cause, so the test program stops where it happens, with the stack that did it.
QtMessageHandler g_passOnMessage = nullptr;

bool reportsAnotherThreadsObject(const QString& message) {
  static const char* const kReports[] = {
      "cannot be stopped from another thread",
      "cannot be started from another thread",
      "Cannot create children for a parent that is in a different thread",
      "cannot be enabled or disabled from another thread",
      "Cannot send events to objects owned by a different thread",
  };
  for (const char* report : kReports) {
    if (message.contains(QLatin1String(report), Qt::CaseInsensitive)) return true;
  }
  return false;
}

void stopOnAnotherThreadsObject(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (g_passOnMessage) g_passOnMessage(type, context, message);
  if (type != QtWarningMsg || !reportsAnotherThreadsObject(message)) return;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  fprintf(stderr, "Stopped: an object was used from a thread it does not belong to, in %s.%s, on thread \"%s\":\n",
          test ? test->test_suite_name() : "(between tests)", test ? test->name() : "",
          qPrintable(QThread::currentThread()->objectName()));
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  std::abort();
}

}  // namespace

// One main for every test executable: a QApplication on the offscreen platform unless the caller
// chose another, so widget tests run without a display. Settings go to a folder of this process's
// own, and so do caches: CTest runs test cases in parallel processes, and a setting one case writes must not leak into
// another running at the same time (or into the developer's own settings).
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Every temporary file of this run goes in one folder of its own, removed when the run ends, and so does every
  // temporary file of the programs it starts (a child run of a test, the application under test, a bus): a child
  // that a test kills on purpose leaves its temporary folders there, not in the system's, and no two runs share
  // what the system would otherwise name the same (the runtime folder Qt falls back to, for one). A child run keeps
  // its parent's, told by the marker.
  constexpr char kTemporaryMarker[] = "VORN_TESTS_TEMPORARY_ROOT";
  std::optional<QTemporaryDir> runTemporaries;
  if (!qEnvironmentVariableIsSet(kTemporaryMarker)) {
    runTemporaries.emplace(QDir::tempPath() + QStringLiteral("/vorn-tests-XXXXXX"));
    if (runTemporaries->isValid()) {
      qputenv("TMPDIR", QFile::encodeName(runTemporaries->path()));
      qputenv(kTemporaryMarker, QFile::encodeName(runTemporaries->path()));
    }
  }
  QTemporaryDir settingsFolder;
  if (settingsFolder.isValid()) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(settingsFolder.path()));
    // QSettings otherwise fixes its folder from the environment at its first use, which would be wherever the first
    // test to use it pointed the environment; a test whose settings must live elsewhere says so with setPath too.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
      QSettings::setPath(format, QSettings::UserScope, settingsFolder.path());
    }
  }
  // The desktop's own settings stay out too (its animation setting, read from the session bus's settings portal and
  // the configuration folders): no session bus and no system configuration folders, unless a test gives its own. A
  // child run of a test keeps what its parent handed it, told by the marker the parent's main left.
  QTemporaryDir desktopFolder;
  constexpr char kDesktopMarker[] = "VORN_TESTS_DESKTOP_KEPT_OUT";
  if (!qEnvironmentVariableIsSet(kDesktopMarker) && desktopFolder.isValid()) {
    qputenv(kDesktopMarker, "1");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(desktopFolder.filePath("no-session-bus")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(desktopFolder.path()));
  }
  // Caches too (the preview disk cache of an application state, for one).
  QTemporaryDir cacheFolder;
  if (cacheFolder.isValid()) qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheFolder.path()));
  // And the user's data (the saved system prompts of an application, for one).
  QTemporaryDir dataFolder;
  if (dataFolder.isValid()) qputenv("XDG_DATA_HOME", QFile::encodeName(dataFolder.path()));
  // Before the application: fontconfig reads its configuration once.
  QTemporaryDir fontFolder;
  if (fontFolder.isValid()) renderWithTheProjectsFontsOnly(fontFolder.path());
  // A test host: the process-wide session keeps its tokens in memory and never touches the user's keyring.
  qputenv("XCTestBundlePath", "vorn-tests");
  ::testing::InitGoogleTest(&argc, argv);
  vorn::setProcessHardwareSignals(std::make_shared<CalmHardwareSignals>());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vorn Studio Tests"));
  QApplication::setOrganizationName(QStringLiteral("Vorn"));
  // The pointer first: events its reset lets in are the last test's, and go before the process is reset.
  ::testing::UnitTest::GetInstance()->listeners().Append(new PointerReset(QCursor::pos()));
  ::testing::UnitTest::GetInstance()->listeners().Append(
      new ProcessStateReset(settingsFolder.isValid() ? settingsFolder.path() : QString(),
                            dataFolder.isValid() ? dataFolder.path() : QString()));
  g_passOnMessage = qInstallMessageHandler(&stopOnAnotherThreadsObject);
  const int result = RUN_ALL_TESTS();
  letPendingWorkEnd(app);
  // As the application's end does: the work still running on other threads ends before the libraries clean up, and
  // a library's call left running (a child run of a test ending the application during a decode) ends the process
  // without those clean-ups, which would race it.
  if (!vorn::processkeeps::endAllWork(std::chrono::steady_clock::now() + std::chrono::seconds(60))) {
    fprintf(stderr, "The tests ended with work still running on other threads.\n");
  }
  if (vorn::processkeeps::workLeftRunning() > 0) {
    // The folders go first, which the exit skips (a call left running may still read a file of them: it keeps its
    // opening of it).
    for (QTemporaryDir* folder : {&fontFolder, &dataFolder, &cacheFolder, &desktopFolder, &settingsFolder}) {
      folder->remove();
    }
    if (runTemporaries) runTemporaries->remove();
    std::fflush(nullptr);
    std::_Exit(result);
  }
  return result;
}
