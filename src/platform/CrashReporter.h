#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The process's crash and error reporter. This layer keeps the reporter's options and scope (user
// and tags), the breadcrumb trail and the captured events so the rest of the application can drive
// it as it would a real reporting client; it sends nothing anywhere, and keeps nothing until `start`
// is called with a DSN.
class CrashReporter {
 public:
  struct Options {
    QString dsn;
    QString environment;
    bool sendDefaultPii = false;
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

  // Forgets options and scope; for tests that exercise the launch more than once in one process.
  void resetForTesting();

 private:
  CrashReporter() = default;

  std::optional<Options> m_options;
  std::optional<QString> m_userID;
  QHash<QString, QString> m_tags;
  QList<Breadcrumb> m_breadcrumbs;
  QList<Event> m_events;
};

}  // namespace vorn
