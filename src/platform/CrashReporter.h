#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace vorn {

// The process's crash and error reporter. This layer keeps the reporter's options and scope (user
// and tags) so the rest of the application can drive it as it would a real reporting client; it
// captures and sends nothing, and stays entirely off until `start` is called with a DSN.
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

  // The trail of recent events sent with a report; the oldest fall off past kMaximumBreadcrumbs.
  struct Breadcrumb {
    QString message;
    QString category;
    QHash<QString, QString> data;
  };
  static constexpr int kMaximumBreadcrumbs = 100;
  void addBreadcrumb(const Breadcrumb& breadcrumb);
  const QList<Breadcrumb>& breadcrumbs() const { return m_breadcrumbs; }

  // Forgets options and scope; for tests that exercise the launch more than once in one process.
  void resetForTesting();

 private:
  CrashReporter() = default;

  std::optional<Options> m_options;
  std::optional<QString> m_userID;
  QHash<QString, QString> m_tags;
  QList<Breadcrumb> m_breadcrumbs;
};

}  // namespace vorn
