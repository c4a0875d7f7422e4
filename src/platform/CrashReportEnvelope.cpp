/*
 * Turns an event, with or without a crash, into the text the reporting service accepts. fromDsn()
 * splits a DSN into the endpoint and public key used for sending. crashReportEnvelope() gathers
 * the event and its scope into one JSON payload, shortens the breadcrumbs if that grows too large,
 * and puts two JSON header lines before it. readCrashRecord() handles the input side, parsing the
 * plain-text record of a signal into the Crash that such an event can carry.
 */
#include "platform/CrashReportEnvelope.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

namespace vorn {
namespace {

// The longest message, breadcrumb or tag value a report keeps; the service cuts longer ones itself.
constexpr qsizetype kMaximumTextLength = 8192;
constexpr qsizetype kMaximumFrames = 128;

QString bounded(const QString& text) { return text.size() > kMaximumTextLength ? text.left(kMaximumTextLength) : text; }

QJsonObject stringMap(const QHash<QString, QString>& map) {
  QJsonObject object;
  for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(bounded(it.key()), bounded(it.value()));
  return object;
}

QString timestampText(const QDateTime& time) {
  return time.toUTC().toString(Qt::ISODateWithMs);
}

// One line of the system's backtrace: "binary(function+0x1f) [0x5581...]" or "binary(+0x1f) [0x...]".
QJsonObject frameObject(const QString& line) {
  // The groups are package, symbol with offset, and address: "app(main+0x1f) [0x5581]" gives
  // package app, function main and address 0x5581. A line of another form is kept whole as the
  // function, so its text isn't lost.
  static const QRegularExpression form(QStringLiteral(R"(^(.*?)\((.*?)\)\s*\[(0x[0-9a-fA-F]+)\]\s*$)"));
  QJsonObject frame;
  const QRegularExpressionMatch match = form.match(line);
  if (!match.hasMatch()) {
    frame.insert(QStringLiteral("function"), bounded(line));
    return frame;
  }
  frame.insert(QStringLiteral("package"), match.captured(1));
  frame.insert(QStringLiteral("instruction_addr"), match.captured(3));
  const QString symbol = match.captured(2);
  // The last plus starts the offset, so an earlier one within the name survives. For "+0x1f" the
  // name is empty and no function is given, leaving the package and address to identify the frame.
  const qsizetype plus = symbol.lastIndexOf(QLatin1Char('+'));
  const QString function = plus >= 0 ? symbol.left(plus) : symbol;
  if (!function.isEmpty()) frame.insert(QStringLiteral("function"), function);
  return frame;
}

}  // namespace

std::optional<CrashReportDestination> CrashReportDestination::fromDsn(const QString& dsn) {
  const QUrl url(dsn.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http") || url.host().isEmpty()) {
    return std::nullopt;
  }
  const QString key = url.userName();
  QString path = url.path();
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  // The last path segment is the project, and what precedes it is kept as a prefix: "/42" leads to
  // "/api/42/envelope/" and "/sub/42" to "/sub/api/42/envelope/".
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString project = path.mid(slash + 1);
  if (key.isEmpty() || project.isEmpty()) return std::nullopt;
  // Built from separate parts so the key in the DSN's user name stays out of the request URL;
  // authHeader() carries it instead.
  QUrl endpoint;
  endpoint.setScheme(url.scheme());
  endpoint.setHost(url.host());
  if (url.port() != -1) endpoint.setPort(url.port());
  endpoint.setPath(path.left(slash) + QStringLiteral("/api/") + project + QStringLiteral("/envelope/"));
  return CrashReportDestination{endpoint, key};
}

QByteArray CrashReportDestination::authHeader(const QString& client) const {
  return QStringLiteral("Sentry sentry_version=7, sentry_client=%1, sentry_key=%2").arg(client, publicKey).toUtf8();
}

// Id128 writes the UUID as 32 hex digits without braces or hyphens, which also makes it fit for a
// file name.
QString CrashReportEvent::newEventID() { return QUuid::createUuid().toString(QUuid::Id128); }

QByteArray crashReportEnvelope(const CrashReportEvent& event, const CrashReportScope& scope, const QDateTime& sentAt) {
  QJsonObject payload;
  payload.insert(QStringLiteral("event_id"), event.eventID);
  payload.insert(QStringLiteral("timestamp"), timestampText(event.timestamp));
  payload.insert(QStringLiteral("platform"), QStringLiteral("native"));
  payload.insert(QStringLiteral("level"), event.level);
  if (!event.logger.isEmpty()) payload.insert(QStringLiteral("logger"), bounded(event.logger));
  if (!event.message.isEmpty()) {
    payload.insert(QStringLiteral("message"), QJsonObject{{QStringLiteral("formatted"), bounded(event.message)}});
  }
  if (!scope.environment.isEmpty()) payload.insert(QStringLiteral("environment"), scope.environment);
  if (!scope.release.isEmpty()) payload.insert(QStringLiteral("release"), scope.release);
  // The capture's own tags over the scope's, as the service merges them.
  QHash<QString, QString> tags = scope.tags;
  // insert() replaces the value of an existing key, so the event's tags must go in second to win:
  // "screen=home" in the scope and "screen=export" in the event leave export.
  for (auto it = event.tags.cbegin(); it != event.tags.cend(); ++it) tags.insert(it.key(), it.value());
  if (!tags.isEmpty()) payload.insert(QStringLiteral("tags"), stringMap(tags));
  if (!event.contexts.isEmpty()) {
    QJsonObject contexts;
    for (auto it = event.contexts.cbegin(); it != event.contexts.cend(); ++it) {
      contexts.insert(it.key(), stringMap(it.value()));
    }
    payload.insert(QStringLiteral("contexts"), contexts);
  }
  // The user by account id alone.
  if (scope.userID) payload.insert(QStringLiteral("user"), QJsonObject{{QStringLiteral("id"), *scope.userID}});
  if (!scope.breadcrumbs.isEmpty()) {
    QJsonArray values;
    for (const CrashReportScope::Breadcrumb& crumb : scope.breadcrumbs) {
      QJsonObject value{{QStringLiteral("timestamp"), timestampText(crumb.timestamp)},
                        {QStringLiteral("message"), bounded(crumb.message)},
                        {QStringLiteral("level"), crumb.level},
                        {QStringLiteral("type"), crumb.type}};
      if (!crumb.category.isEmpty()) value.insert(QStringLiteral("category"), crumb.category);
      if (!crumb.data.isEmpty()) value.insert(QStringLiteral("data"), stringMap(crumb.data));
      values.append(value);
    }
    payload.insert(QStringLiteral("breadcrumbs"), QJsonObject{{QStringLiteral("values"), values}});
  }
  if (event.crash) {
    QJsonArray frames;
    // The service reads a stack outermost first.
    const QStringList& lines = event.crash->frames;
    // The crash lists its innermost frame first, so the loop runs backwards. Starting at the cap
    // keeps the innermost frames: with 130 lines it begins at index 127 and drops the two
    // outermost. With no lines it starts at -1 and adds nothing.
    for (qsizetype i = std::min(lines.size(), kMaximumFrames) - 1; i >= 0; --i) frames.append(frameObject(lines[i]));
    QJsonObject exception{
        {QStringLiteral("type"), event.crash->name},
        {QStringLiteral("value"), QStringLiteral("The process received signal %1 (%2).")
                                      .arg(event.crash->signal)
                                      .arg(event.crash->name)},
        {QStringLiteral("mechanism"),
         QJsonObject{{QStringLiteral("type"), QStringLiteral("signalhandler")},
                     {QStringLiteral("handled"), false},
                     {QStringLiteral("meta"),
                      QJsonObject{{QStringLiteral("signal"),
                                   QJsonObject{{QStringLiteral("number"), event.crash->signal},
                                               {QStringLiteral("name"), event.crash->name}}}}}}}};
    if (!frames.isEmpty()) exception.insert(QStringLiteral("stacktrace"), QJsonObject{{QStringLiteral("frames"), frames}});
    payload.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), QJsonArray{exception}}});
  }
  payload.insert(QStringLiteral("sdk"), QJsonObject{{QStringLiteral("name"), QStringLiteral("vorn.crash-reporter")},
                                                   {QStringLiteral("version"), QStringLiteral("1")}});

  // Serialised before the item header is made, because that header states this exact byte count;
  // the newline added after the payload is not counted.
  QByteArray item = QJsonDocument(payload).toJson(QJsonDocument::Compact);
  // Breadcrumbs are what can grow past the limit: the oldest go first.
  if (item.size() > kMaximumEnvelopeBytes - 4096 && !scope.breadcrumbs.isEmpty()) {
    // The report is built again from a shortened copy, and the caller's scope is untouched. Half
    // the breadcrumbs go each time, and at least one, so five become 3, 2, 1, then 0, and the
    // recursion ends at the latest when none remain.
    CrashReportScope fewer = scope;
    fewer.breadcrumbs.remove(0, std::max<qsizetype>(1, fewer.breadcrumbs.size() / 2));
    return crashReportEnvelope(event, fewer, sentAt);
  }
  const QJsonObject header{{QStringLiteral("event_id"), event.eventID},
                           {QStringLiteral("dsn"), scope.dsn},
                           {QStringLiteral("sent_at"), timestampText(sentAt)}};
  const QJsonObject itemHeader{{QStringLiteral("type"), QStringLiteral("event")},
                               {QStringLiteral("length"), item.size()},
                               {QStringLiteral("content_type"), QStringLiteral("application/json")}};
  return QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n' +
         QJsonDocument(itemHeader).toJson(QJsonDocument::Compact) + '\n' + item + '\n';
}

std::optional<CrashReportEvent::Crash> readCrashRecord(const QByteArray& record) {
  const QList<QByteArray> lines = record.split('\n');
  if (lines.isEmpty()) return std::nullopt;
  const QList<QByteArray> head = lines.first().trimmed().split(' ');
  // The first line must be three words such as "signal 11 SIGSEGV"; a number that doesn't parse or
  // isn't positive also rejects the record.
  if (head.size() != 3 || head[0] != "signal") return std::nullopt;
  bool ok = false;
  const int signal = head[1].toInt(&ok);
  if (!ok || signal <= 0) return std::nullopt;
  CrashReportEvent::Crash crash{signal, QString::fromLatin1(head[2]), {}};
  // Blank lines are skipped and don't use up the frame limit. A record with only its first line
  // still gives a crash, with no frames.
  for (qsizetype i = 1; i < lines.size() && crash.frames.size() < kMaximumFrames; ++i) {
    const QByteArray line = lines[i].trimmed();
    if (!line.isEmpty()) crash.frames << QString::fromUtf8(line);
  }
  return crash;
}

}  // namespace vorn
