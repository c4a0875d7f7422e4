/*
 * Holds the process's one reporter, which turns captured events and an earlier run's crash record
 * into envelopes and hands them to the delivery object. Starting it keeps the options, builds the
 * delivery and installs the signal handlers; capturing an event then joins it with the user, tags
 * and trail held at that moment. Two states matter: with options present, events and breadcrumbs
 * are kept, and with a delivery present, events are also sent. The methods that change this state
 * assert the main thread.
 */
#include "platform/CrashReporter.h"

#include "platform/CrashReportDelivery.h"
#include "platform/CrashReportEnvelope.h"
#include "platform/CrashSignalRecorder.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace vorn {
namespace {

// kLevelError has no case of its own: 4 reaches the default, and so does a number outside the
// scale, so 9 also reads "error".
QString levelName(int level) {
  switch (level) {
    case CrashReporter::kLevelDebug: return QStringLiteral("debug");
    case CrashReporter::kLevelInfo: return QStringLiteral("info");
    case CrashReporter::kLevelWarning: return QStringLiteral("warning");
    case CrashReporter::kLevelFatal: return QStringLiteral("fatal");
    default: return QStringLiteral("error");
  }
}

QString applicationRelease() {
  const QString version = QCoreApplication::applicationVersion();
  return version.isEmpty() ? QString() : QStringLiteral("vorn-studio@%1").arg(version);
}

// Unlike the release, which stays empty without a version, the client name falls back to
// "vorn-studio/0".
QString clientName() {
  const QString version = QCoreApplication::applicationVersion();
  return QStringLiteral("vorn-studio/%1").arg(version.isEmpty() ? QStringLiteral("0") : version);
}

}  // namespace

CrashReporter::CrashReporter() = default;
CrashReporter::~CrashReporter() = default;

CrashReporter& CrashReporter::shared() {
  assertMainThread();
  static CrashReporter reporter;
  // Sending ends with the process's work, while the application object that its network access needs is there;
  // a test that started it finds none left over in the next.
  static const bool registered = [] {
    processkeeps::add([] { reporter.resetForTesting(); });
    // The options stay set here, so an event captured after this point is still kept but no longer
    // sent.
    processkeeps::addWorkEnd([](processkeeps::Deadline) {
      reporter.m_delivery.reset();
      crashsignals::uninstall();
      return true;
    });
    return true;
  }();
  (void)registered;
  return reporter;
}

void CrashReporter::start(const Options& options) {
  assertMainThread();
  // An empty DSN leaves the reporter as it was, so isStarted() stays false on a first call.
  if (options.dsn.isEmpty()) return;
  // Set before the DSN is parsed: with a malformed one the reporter counts as started and keeps
  // events, while isSending() stays false.
  m_options = options;
  if (m_options->release.isEmpty()) m_options->release = applicationRelease();
  const std::optional<CrashReportDestination> destination = CrashReportDestination::fromDsn(options.dsn);
  if (!destination) {
    // The DSN itself is not logged: its key is the reporter's.
    logNonFatal(logRuntime(), QStringLiteral("Crash reports are not sent"),
                QStringLiteral("the crash-report DSN is not of the form scheme://key@host/project"));
    return;
  }
  QString outbox = options.outboxFolder;
  if (outbox.isEmpty()) {
    outbox = QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
                 .filePath(QStringLiteral("crash-reports"));
  }
  // The callback reads m_options through this when it runs, so the options must outlive the
  // delivery. As the last member declared, m_delivery is destroyed first.
  m_delivery = std::make_unique<CrashReportDelivery>(
      *destination, clientName(), outbox, [this](const CrashReportEvent::Crash& crash, const QDateTime& crashedAt) {
        CrashReportEvent event;
        event.eventID = CrashReportEvent::newEventID();
        event.timestamp = crashedAt;
        event.level = levelName(kLevelFatal);
        event.message = QStringLiteral("The application crashed (%1).").arg(crash.name);
        event.crash = crash;
        // What the crashed process knew of its user and trail went with it; the report carries the release and
        // environment, which are the same.
        CrashReportScope scope;
        scope.dsn = m_options->dsn;
        scope.environment = m_options->environment;
        scope.release = m_options->release;
        return crashReportEnvelope(event, scope, QDateTime::currentDateTimeUtc());
      });
  // The delivery chooses the record's path, so it has to exist before the handlers are installed.
  crashsignals::install(m_delivery->crashRecordPath());
  m_delivery->deliverWaiting();
}

int CrashReporter::pendingReports() const { return m_delivery ? m_delivery->pending() : 0; }

// Works before start too, so a user set early goes with later reports; an empty optional clears
// it.
void CrashReporter::setUserID(const std::optional<QString>& id) {
  assertMainThread();
  m_userID = id;
}

void CrashReporter::setTag(const QString& key, const QString& value) {
  assertMainThread();
  m_tags.insert(key, value);
}

void CrashReporter::removeTag(const QString& key) {
  assertMainThread();
  m_tags.remove(key);
}

void CrashReporter::addBreadcrumb(const Breadcrumb& breadcrumb) {
  assertMainThread();
  // Kept only while reporting is on, like the rest of the trail a report would carry.
  if (!isStarted()) return;
  m_breadcrumbs.append(breadcrumb);
  // The time is filled in on the stored copy, as the caller's breadcrumb is const.
  if (!m_breadcrumbs.last().timestamp.isValid()) m_breadcrumbs.last().timestamp = QDateTime::currentDateTimeUtc();
  while (m_breadcrumbs.size() > kMaximumBreadcrumbs) m_breadcrumbs.removeFirst();
}

void CrashReporter::captureEvent(const Event& event) {
  assertMainThread();
  if (!isStarted()) return;
  m_events.append(event);
  while (m_events.size() > kMaximumEvents) m_events.removeFirst();
  if (!m_delivery) return;
  CrashReportEvent report;
  report.eventID = CrashReportEvent::newEventID();
  report.timestamp = QDateTime::currentDateTimeUtc();
  report.level = levelName(event.level);
  report.message = event.message;
  report.logger = event.logger;
  report.tags = event.tags;
  report.contexts = event.contexts;
  // Scope tags and the event's own tags travel separately; they are not merged here.
  CrashReportScope scope;
  scope.dsn = m_options->dsn;
  scope.environment = m_options->environment;
  scope.release = m_options->release;
  scope.userID = m_userID;
  scope.tags = m_tags;
  // The trail is copied and not cleared, so the next event carries these breadcrumbs again.
  for (const Breadcrumb& crumb : std::as_const(m_breadcrumbs)) {
    scope.breadcrumbs.append(
        {crumb.timestamp, crumb.message, crumb.category, crumb.data, levelName(crumb.level), crumb.type});
  }
  m_delivery->deliver(report.eventID, crashReportEnvelope(report, scope, QDateTime::currentDateTimeUtc()));
}

void CrashReporter::resetForTesting() {
  assertMainThread();
  // Dropped before the options, which its crash callback dereferences.
  m_delivery.reset();
  crashsignals::uninstall();
  m_options.reset();
  m_userID.reset();
  m_tags.clear();
  m_breadcrumbs.clear();
  m_events.clear();
}

}  // namespace vorn
