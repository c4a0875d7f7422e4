#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;

namespace vorn {

// Keeps one running instance per user and data folder, so two processes never edit the same
// projects. The instance holds a lock file in the user's private runtime folder for its whole life;
// a later launch that finds the lock taken hands its arguments to the running instance over a local
// socket beside it and exits. The running instance then reopens its window and takes the URLs among
// the arguments as if they had been opened on it.
class InstanceHandoff : public QObject {
  Q_OBJECT
 public:
  explicit InstanceHandoff(QObject* parent = nullptr);
  ~InstanceHandoff() override;

  // The socket path: in the runtime folder, named after the user and the data folder, so instances
  // with different data folders (such as tests) never meet.
  static QString serverName();
  // The lock file beside the socket.
  static QString lockFileName();

  // Takes the instance lock; false while another live process holds it. A lock left by a process
  // that died is taken over.
  bool acquire();

  // True when the running instance took the arguments; the caller then exits. Keeps trying for
  // `timeoutMs`, since the instance may still be starting when the lock is already taken.
  static bool handToRunningInstance(const QStringList& arguments, int timeoutMs = 5000);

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
  void onNewConnection();

  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
};

}  // namespace vorn
