#pragma once

#include <QObject>

#include <initializer_list>

class QSocketNotifier;

namespace vorn {

// Turns SIGTERM and SIGINT into an orderly QCoreApplication::quit() on the main thread.
// The handler only writes a byte to a self-pipe; the event loop reads it and quits, so the
// normal shutdown path (flushes, deleting the discovery file) runs as for a menu quit.
class UnixSignalQuitter : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignalQuitter(std::initializer_list<int> signals, QObject* parent = nullptr);
  ~UnixSignalQuitter() override;

  // The signal that arrived last, or 0.
  int receivedSignal() const { return m_received; }

 Q_SIGNALS:
  void signalReceived(int signal);

 private:
  void onReadable();

  QSocketNotifier* m_notifier = nullptr;
  int m_received = 0;
};

}  // namespace vorn
