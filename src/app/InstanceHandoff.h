#pragma once

#include <QObject>
#include <QStringList>

class QLocalServer;

namespace vorn {

// Keeps one running instance per user and data folder, so two processes never edit the same
// projects. A second launch hands its arguments to the running instance over a local socket in the
// user's private runtime folder and exits; the running instance then reopens its window and takes
// the URLs among them as if they had been opened on it.
class InstanceHandoff : public QObject {
  Q_OBJECT
 public:
  explicit InstanceHandoff(QObject* parent = nullptr);
  ~InstanceHandoff() override;

  // The socket path: in the runtime folder, named after the user and the data folder, so instances
  // with different data folders (such as tests) never meet.
  static QString serverName();

  // True when a running instance took the arguments; the caller then exits.
  static bool handToRunningInstance(const QStringList& arguments, int timeoutMs = 2000);

  // Starts accepting hand-offs. A socket left behind by an instance that died is replaced.
  bool listen();

  // The URLs and file paths among a launch's arguments, in order; options ("-…") are skipped and
  // paths are resolved against the launching process's working folder.
  static QList<QUrl> openableURLs(const QStringList& arguments, const QString& workingDirectory);

 Q_SIGNALS:
  // Another launch's arguments (program path first) and working folder.
  void argumentsReceived(const QStringList& arguments, const QString& workingDirectory);

 private:
  void onNewConnection();

  QLocalServer* m_server = nullptr;
};

}  // namespace vorn
