#include "app/InstanceHandoff.h"

#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>

#include <algorithm>

#include <unistd.h>

namespace vorn {
namespace {

// A hand-off is a few arguments; anything larger is not from our own program.
constexpr qint64 kMaximumMessageBytes = 64 * 1024;

}  // namespace

InstanceHandoff::InstanceHandoff(QObject* parent) : QObject(parent) {}

InstanceHandoff::~InstanceHandoff() = default;

QString InstanceHandoff::serverName() {
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QByteArray identity = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n' + dataFolder.toUtf8();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("vorn-studio-") + digest + QStringLiteral(".sock"));
}

QString InstanceHandoff::lockFileName() { return serverName() + QStringLiteral(".lock"); }

bool InstanceHandoff::acquire() {
  if (m_lock && m_lock->isLocked()) return true;
  m_lock = std::make_unique<QLockFile>(lockFileName());
  m_lock->setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
  return m_lock->tryLock(0);
}

bool InstanceHandoff::handToRunningInstance(const QStringList& arguments, int timeoutMs) {
  QLocalSocket socket;
  QElapsedTimer waited;
  waited.start();
  while (true) {
    socket.connectToServer(serverName());
    if (socket.waitForConnected(std::max<qint64>(timeoutMs - waited.elapsed(), 1))) break;
    if (waited.elapsed() >= timeoutMs) return false;
    QThread::msleep(50);
  }
  QJsonObject message;
  message.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
  message.insert(QStringLiteral("workingDirectory"), QDir::currentPath());
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact));
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool InstanceHandoff::listen() {
  if (!m_lock || !m_lock->isLocked()) return false;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = serverName();
  // Holding the lock, any socket file already there was left by an instance that died.
  QLocalServer::removeServer(name);
  if (!m_server->listen(name)) {
    logNonFatal(logRuntime(), QStringLiteral("Instance hand-off unavailable"), m_server->errorString());
    return false;
  }
  connect(m_server, &QLocalServer::newConnection, this, &InstanceHandoff::onNewConnection);
  return true;
}

void InstanceHandoff::onNewConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    auto buffer = std::make_shared<QByteArray>();
    // Read no further than one byte past the limit; a message over it is dropped, and said so once: the person
    // who opened the link sees nothing happen otherwise.
    auto takeAvailable = [socket, buffer] {
      const qint64 room = kMaximumMessageBytes + 1 - buffer->size();
      if (room > 0) buffer->append(socket->read(room));
      if (buffer->size() <= kMaximumMessageBytes) return true;
      logNonFatal(logRuntime(), QStringLiteral("Ignored a hand-off from a second launch"),
                  QStringLiteral("its message is longer than %1 bytes").arg(kMaximumMessageBytes));
      return false;
    };
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, takeAvailable] {
      if (buffer->size() > kMaximumMessageBytes) return;
      if (!takeAvailable()) socket->abort();
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer, takeAvailable] {
      const bool refusedAlready = buffer->size() > kMaximumMessageBytes;
      const bool fits = !refusedAlready && takeAvailable();
      socket->deleteLater();
      if (!fits) return;
      const QJsonDocument document = QJsonDocument::fromJson(*buffer);
      if (!document.isObject()) return;
      const QJsonObject message = document.object();
      QStringList arguments;
      for (const QJsonValue& value : message.value(QStringLiteral("arguments")).toArray()) {
        if (value.isString()) arguments << value.toString();
      }
      Q_EMIT argumentsReceived(arguments, message.value(QStringLiteral("workingDirectory")).toString());
    });
  }
}

QList<QUrl> InstanceHandoff::openableURLs(const QStringList& arguments, const QString& workingDirectory) {
  QList<QUrl> urls;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument.isEmpty() || argument.startsWith(QLatin1Char('-'))) continue;
    const QUrl url = QUrl::fromUserInput(argument, workingDirectory, QUrl::AssumeLocalFile);
    if (url.isValid()) urls << url;
  }
  return urls;
}

}  // namespace vorn
