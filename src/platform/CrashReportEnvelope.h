#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {

// Where a reporting DSN sends reports, and the key it identifies the sender with. A DSN reads
// "<scheme>://<public key>@<host>[:<port>][/<path>]/<project id>"; its reports go to
// "<scheme>://<host>[:<port>][/<path>]/api/<project id>/envelope/".
struct CrashReportDestination {
  QUrl endpoint;
  QString publicKey;

  // None for a DSN that is not of that form (a scheme other than http or https, no key, no project id).
  static std::optional<CrashReportDestination> fromDsn(const QString& dsn);

  // The authentication header's value for a client named `client` ("vorn-studio/0.1.0").
  QByteArray authHeader(const QString& client) const;
};

// What a report carries beyond its own event: the scope set while the application ran.
struct CrashReportScope {
  QString dsn;
  QString environment;
  QString release;
  std::optional<QString> userID;
  QHash<QString, QString> tags;
  struct Breadcrumb {
    QDateTime timestamp;
    QString message;
    QString category;
    QHash<QString, QString> data;
    QString level;
    QString type;
  };
  QList<Breadcrumb> breadcrumbs;
};

// One report as the reporting service reads it.
struct CrashReportEvent {
  QString eventID;  // 32 lower-case hexadecimal digits
  QDateTime timestamp;
  QString level;  // "debug", "info", "warning", "error" or "fatal"
  QString message;
  QString logger;
  QHash<QString, QString> tags;
  QHash<QString, QHash<QString, QString>> contexts;
  // A crash's signal, as the process received it, and the stack it was received on (one frame a line, as the
  // system's backtrace writes them, innermost first).
  struct Crash {
    int signal = 0;
    QString name;
    QStringList frames;
  };
  std::optional<Crash> crash;

  static QString newEventID();
};

// The envelope that carries `event` with `scope`: a header line, an item header line and the event's JSON. A text
// longer than the service takes is cut, so the envelope stays under kMaximumEnvelopeBytes.
QByteArray crashReportEnvelope(const CrashReportEvent& event, const CrashReportScope& scope, const QDateTime& sentAt);

inline constexpr qsizetype kMaximumEnvelopeBytes = 1024 * 1024;

// A crash record the signal handler wrote ("signal <number> <name>" and then the frames, one a line), read back; none
// for a text of another form.
std::optional<CrashReportEvent::Crash> readCrashRecord(const QByteArray& record);

}  // namespace vorn
