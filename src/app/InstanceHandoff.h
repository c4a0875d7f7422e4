#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;

namespace vorn {

// Keeps one running instance per user and data folder, so two processes never edit the same
// projects. The instance holds a lock file in the user's private runtime folder for its whole life;
// a later launch that finds the lock taken hands its arguments to the running instance over a local
// socket beside it (in a short folder of the user's own where the runtime folder's path leaves no room for a
// socket's), and exits once the instance answers that it took them. The running instance then
// reopens its window and takes the URLs among the arguments as if they had been opened on it. An
// instance on its way out answers that it is going instead (or closes the connection unanswered once its
// loop has ended); the later launch then waits for its lock and starts on its own, so what it was asked to
// open is opened.
class InstanceHandoff : public QObject {
  Q_OBJECT
 public:
  explicit InstanceHandoff(QObject* parent = nullptr);
  ~InstanceHandoff() override;

  // The socket path: in the runtime folder, named after the user and the data folder, so instances
  // with different data folders (such as tests) never meet. When that path is too long for a socket's address, in a
  // folder of the user's own under the temporary folder (or /tmp), named after it.
  static QString serverName();
  // The lock file, in the runtime folder whichever path the socket has.
  static QString lockFileName();

  // Takes the instance lock; false while another live process holds it. A lock left by a process
  // that died is taken over.
  bool acquire();

  // How a launch that found the lock taken went on.
  enum class Launch {
    // The running instance took the arguments; the caller exits.
    handedOff,
    // The instance that held the lock went meanwhile, and this object holds it now: the caller starts on its own.
    ownInstance,
    // Nobody answered within the bounds.
    unanswered,
  };

  // Hands `arguments` to the running instance, or takes the lock once it has gone. Keeps trying for `timeoutMs`,
  // since the instance may still be starting when the lock is already taken; once the instance says it is going, for
  // `goingTimeoutMs` more, the longest the end of an instance takes.
  Launch handOffOrTakeOver(const QStringList& arguments, int timeoutMs = 5000, int goingTimeoutMs = 30000);

  // From now on a later launch's arguments are refused as "going": the instance is ending, and would open nothing.
  void refuseHandoffs();
  // What the instance answers meanwhile, asked when a hand-off arrives: true refuses it as while ending.
  void setGoing(std::function<bool()> going) { m_going = std::move(going); }

  // Starts accepting hand-offs; needs the lock. A socket left behind by an instance that died is
  // replaced.
  bool listen();

  // The URLs and file paths among a launch's arguments, in order; options ("-…") are skipped and
  // paths are resolved against the launching process's working folder.
  static QList<QUrl> openableURLs(const QStringList& arguments, const QString& workingDirectory);

 Q_SIGNALS:
  // Another launch's arguments (program path first) and working folder.
  void argumentsReceived(const QStringList& arguments, const QString& workingDirectory);

 private:
  enum class Answer { taken, going, none };
  static Answer offer(const QStringList& arguments, int connectMs, int timeoutMs);
  // Whether the socket's folder is the runtime folder, or one this user made and alone may enter.
  static bool socketFolderIsPrivate();
  bool isGoing() const { return m_refusing || (m_going && m_going()); }
  void onNewConnection();

  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
  bool m_refusing = false;
  std::function<bool()> m_going;
};

}  // namespace vorn
