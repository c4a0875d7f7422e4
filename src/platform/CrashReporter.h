#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace vorn {

class CrashReportDelivery;

// The process's crash and error reporter. It keeps the reporter's options and scope (user and tags), the breadcrumb
// trail and the captured events, and sends each captured event, with the scope and the trail, to the service the DSN
// names; a crash of the process is written down as it happens and sent at the next launch that reports. It keeps
// and sends nothing until `start` is called with a DSN.
class CrashReporter {
 public:
  struct Options {
    Options() = default;
    Options(QString dsn, QString environment, bool sendDefaultPii, QString release = {}, QString outboxFolder = {})
        : dsn(std::move(dsn)),
          environment(std::move(environment)),
          sendDefaultPii(sendDefaultPii),
          release(std::move(release)),
          outboxFolder(std::move(outboxFolder)) {}

    QString dsn;
    QString environment;
    bool sendDefaultPii = false;
    // The version reports name; the application's own when empty.
    QString release;
    // Where reports wait until the service has them, and crash records until the next launch; the install's own
    // data folder when empty.
    QString outboxFolder;
  };

  // The process-wide reporter, made on first use. Main thread only.
  static CrashReporter& shared();

  void start(const Options& options);
  bool isStarted() const { return m_options.has_value(); }
  const std::optional<Options>& options() const { return m_options; }

  // Scope: the user is reported by account id only.
  void setUserID(const std::optional<QString>& id);
  const std::optional<QString>& userID() const { return m_userID; }
  void setTag(const QString& key, const QString& value);
  void removeTag(const QString& key);
  const QHash<QString, QString>& tags() const { return m_tags; }

  // Numeric severities as reporting services number them.
  static constexpr int kLevelDebug = 1;
  static constexpr int kLevelInfo = 2;
  static constexpr int kLevelWarning = 3;
  static constexpr int kLevelError = 4;
  static constexpr int kLevelFatal = 5;

  // The trail of recent events sent with a report; the oldest fall off past kMaximumBreadcrumbs.
  struct Breadcrumb {
    QString message;
    QString category;
    QHash<QString, QString> data;
    int level = kLevelInfo;
    QString type = QStringLiteral("default");
    // When it was added; set by addBreadcrumb when left empty.
    QDateTime timestamp = {};
  };
  static constexpr int kMaximumBreadcrumbs = 100;
  void addBreadcrumb(const Breadcrumb& breadcrumb);
  const QList<Breadcrumb>& breadcrumbs() const { return m_breadcrumbs; }

  // One captured event. Its tags and contexts belong to this capture alone; the global scope's user
  // and tags are not copied in here.
  struct Event {
    int level = kLevelError;
    QString message;
    QString logger;
    QHash<QString, QString> tags;
    QHash<QString, QHash<QString, QString>> contexts;
  };
  // The events captured while reporting is on, newest last; the oldest fall off past kMaximumEvents.
  static constexpr int kMaximumEvents = 100;
  void captureEvent(const Event& event);
  const QList<Event>& events() const { return m_events; }

  // Whether reports go anywhere: started with a DSN of a form this reporter sends to.
  bool isSending() const { return m_delivery != nullptr; }
  // Reports captured or left by an earlier process that the service has not taken yet; for tests.
  int pendingReports() const;

  // Forgets options and scope, and stops sending; for tests that exercise the launch more than once in one process.
  void resetForTesting();

 private:
  CrashReporter();
  ~CrashReporter();

  std::optional<Options> m_options;
  std::optional<QString> m_userID;
  QHash<QString, QString> m_tags;
  QList<Breadcrumb> m_breadcrumbs;
  QList<Event> m_events;
  std::unique_ptr<CrashReportDelivery> m_delivery;
};

}  // namespace vorn
