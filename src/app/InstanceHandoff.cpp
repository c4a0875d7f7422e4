#include "app/InstanceHandoff.h"

#include "platform/Logging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorn {
namespace {

// A hand-off is a few arguments; anything larger is not from our own program.
constexpr qint64 kMaximumMessageBytes = 64 * 1024;
// A launch's message ends in a line break; the instance answers with one line.
constexpr char kMessageEnd = '\n';
constexpr qint64 kMaximumAnswerBytes = 64;
const QByteArray kTaken = QByteArrayLiteral("taken");
const QByteArray kGoing = QByteArrayLiteral("going");
const QByteArray kDropped = QByteArrayLiteral("dropped");

// A socket's address holds its path and the terminating zero. The server, open to its user only, is made in a private
// folder beside its name (the name, "-", six letters) as "s" and moved into place, and that path has to fit too.
constexpr qsizetype kMaximumSocketPathBytes = sizeof(sockaddr_un::sun_path) - 1 - 9;

bool fitsASocketAddress(const QString& path) { return QFile::encodeName(path).size() <= kMaximumSocketPathBytes; }

// Where the instance has always listened and keeps its lock: in the runtime folder, named after the user and the data
// folder.
QString runtimeSocketPath() {
  const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  const QByteArray identity = QByteArray::number(static_cast<qulonglong>(::getuid())) + '\n' + dataFolder.toUtf8();
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(16));
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).filePath(QStringLiteral("vorn-studio-") + digest + QStringLiteral(".sock"));
}

// The folder of this user's own that holds the socket when the runtime folder's path is too long for one: in the
// temporary folder, or in /tmp when that one's path is long too (as a test runner's may be).
QString shortSocketFolder() {
  const QString name = QStringLiteral("vorn-studio-%1").arg(static_cast<qulonglong>(::getuid()));
  const QString temporary = QDir(QDir::tempPath()).filePath(name);
  // The socket's own name within it: a separator, 16 digits and ".sock".
  if (QFile::encodeName(temporary).size() + 22 <= kMaximumSocketPathBytes) return temporary;
  return QStringLiteral("/tmp/") + name;
}

// Makes `folder` unless it is there, and says whether it is this user's own and closed to everyone else: a folder of
// that name in a shared temporary folder may have been made by another user, who would then hear what a later launch
// hands over (a reset link's token among it), or could put a socket of theirs in its place.
bool isPrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  if (::mkdir(path.constData(), S_IRWXU) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(path.constData(), S_IRWXU) != 0) return false;
  return true;
}

}  // namespace

InstanceHandoff::InstanceHandoff(QObject* parent) : QObject(parent) {}

InstanceHandoff::~InstanceHandoff() = default;

QString InstanceHandoff::serverName() {
  // Where an instance of an earlier version listens too, whenever the path fits.
  const QString runtime = runtimeSocketPath();
  if (fitsASocketAddress(runtime)) return runtime;
  // Named after the whole runtime path, so that instances with different runtime folders never meet here either.
  const QString digest = QString::fromLatin1(
      QCryptographicHash::hash(QFile::encodeName(runtime), QCryptographicHash::Sha256).toHex().left(16));
  return QDir(shortSocketFolder()).filePath(digest + QStringLiteral(".sock"));
}

bool InstanceHandoff::socketFolderIsPrivate() {
  const QString name = serverName();
  return name == runtimeSocketPath() || isPrivateFolder(QFileInfo(name).absolutePath());
}

// In the runtime folder even when the socket is not: the lock is what keeps one instance, whatever version it is.
QString InstanceHandoff::lockFileName() { return runtimeSocketPath() + QStringLiteral(".lock"); }

bool InstanceHandoff::acquire() {
  if (m_lock && m_lock->isLocked()) return true;
  m_lock = std::make_unique<QLockFile>(lockFileName());
  m_lock->setStaleLockTime(0);  // only a dead owner makes the lock stale, never its age
  return m_lock->tryLock(0);
}

InstanceHandoff::Answer InstanceHandoff::offer(const QStringList& arguments, int connectMs, int timeoutMs) {
  if (!socketFolderIsPrivate()) return Answer::none;
  QLocalSocket socket;
  socket.connectToServer(serverName());
  if (!socket.waitForConnected(std::max(connectMs, 1))) return Answer::none;
  QJsonObject message;
  message.insert(QStringLiteral("arguments"), QJsonArray::fromStringList(arguments));
  message.insert(QStringLiteral("workingDirectory"), QDir::currentPath());
  socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + kMessageEnd);
  QElapsedTimer waited;
  waited.start();
  const auto left = [&] { return static_cast<int>(std::max<qint64>(timeoutMs - waited.elapsed(), 1)); };
  if (socket.bytesToWrite() > 0 && !socket.waitForBytesWritten(left()))
    return socket.state() == QLocalSocket::UnconnectedState ? Answer::going : Answer::none;
  // The instance's answer is one short line; a connection it closes without one is an instance whose loop has ended.
  QByteArray answer;
  while (!answer.contains('\n')) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left())) {
      answer += socket.readAll();
      if (answer.contains('\n')) break;
      return socket.state() == QLocalSocket::UnconnectedState ? Answer::going : Answer::none;
    }
    answer += socket.read(kMaximumAnswerBytes);
    if (answer.size() > kMaximumAnswerBytes) return Answer::none;
  }
  const QByteArray line = answer.left(answer.indexOf('\n'));
  if (line == kTaken || line == kDropped) return Answer::taken;
  if (line == kGoing) return Answer::going;
  return Answer::none;
}

InstanceHandoff::Launch InstanceHandoff::handOffOrTakeOver(const QStringList& arguments, int timeoutMs,
                                                           int goingTimeoutMs) {
  QElapsedTimer waited;
  waited.start();
  qint64 bound = timeoutMs;
  while (true) {
    // An instance that went leaves its lock free: what this launch was asked to open, it opens itself.
    if (acquire()) return Launch::ownInstance;
    const qint64 left = bound - waited.elapsed();
    if (left <= 0) return Launch::unanswered;
    // A connected instance answers at once unless its main thread is held; it is given as long as an end takes.
    switch (offer(arguments, static_cast<int>(std::min<qint64>(left, 1000)), goingTimeoutMs)) {
      case Answer::taken:
        return Launch::handedOff;
      case Answer::going:
        bound = std::max(bound, waited.elapsed() + goingTimeoutMs);
        break;
      case Answer::none:
        break;
    }
    QThread::msleep(20);
  }
}

void InstanceHandoff::refuseHandoffs() { m_refusing = true; }

bool InstanceHandoff::listen() {
  if (!m_lock || !m_lock->isLocked()) return false;
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = serverName();
  if (!socketFolderIsPrivate()) {
    logNonFatal(
        logRuntime(), QStringLiteral("Instance hand-off unavailable"),
        QStringLiteral("the folder of its socket, %1, is not this user's own").arg(QFileInfo(name).absolutePath()));
    return false;
  }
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
    auto answered = std::make_shared<bool>(false);
    // Read no further than one byte past the limit; a message over it is dropped, and said so once: the person
    // who opened the link sees nothing happen otherwise.
    auto takeAvailable = [socket, buffer] {
      const qint64 room = kMaximumMessageBytes + 1 - buffer->size();
      if (room > 0) buffer->append(socket->read(room));
      if (buffer->size() <= kMaximumMessageBytes) return true;
      logNonFatal(logRuntime(), QStringLiteral("Ignored a hand-off from a second launch"),
                  QStringLiteral("its message is longer than %1 bytes").arg(kMaximumMessageBytes));
      // The launch is told it was heard; another attempt would be dropped the same way.
      if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(kDropped + kMessageEnd);
        socket->disconnectFromServer();
      }
      return false;
    };
    // The whole message: taken, and said so, unless the instance is going, which it says instead, so that the launch
    // starts on its own once this one has gone rather than leave what it was asked to open to an ending instance.
    // Decided a turn of the loop later: a quit signal that came with the message (the instance woke to both) is heard
    // first, as it was sent first.
    // The launch may have closed its end meanwhile (one that ends its message so), and its socket gone.
    auto decide = [this, socket = QPointer<QLocalSocket>(socket), buffer] {
      const bool connected = socket && socket->state() == QLocalSocket::ConnectedState;
      const qsizetype end = buffer->indexOf(kMessageEnd);
      const QJsonDocument document = QJsonDocument::fromJson(end < 0 ? *buffer : buffer->left(end));
      if (!document.isObject()) {
        if (connected) socket->disconnectFromServer();
        return;
      }
      if (isGoing()) {
        if (connected) {
          socket->write(kGoing + kMessageEnd);
          socket->disconnectFromServer();
        }
        return;
      }
      const QJsonObject message = document.object();
      QStringList arguments;
      for (const QJsonValue& value : message.value(QStringLiteral("arguments")).toArray()) {
        if (value.isString()) arguments << value.toString();
      }
      if (connected) {
        socket->write(kTaken + kMessageEnd);
        socket->disconnectFromServer();
      }
      Q_EMIT argumentsReceived(arguments, message.value(QStringLiteral("workingDirectory")).toString());
    };
    auto take = [this, answered, decide] {
      *answered = true;
      QTimer::singleShot(0, this, decide);
    };
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, answered, takeAvailable, take] {
      if (*answered || buffer->size() > kMaximumMessageBytes) {
        socket->readAll();
        return;
      }
      if (takeAvailable() && buffer->contains(kMessageEnd)) take();
    });
    connect(socket, &QLocalSocket::disconnected, this, [socket, buffer, answered, takeAvailable, take] {
      socket->deleteLater();
      if (*answered) return;
      // A launch that ended its message by closing the connection.
      const bool refusedAlready = buffer->size() > kMaximumMessageBytes;
      if (!refusedAlready && takeAvailable()) take();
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
