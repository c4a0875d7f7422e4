#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

class QSocketNotifier;

namespace vorn {

// Turns termination signals (SIGTERM, SIGINT, SIGHUP as the terminal closes) into an orderly end on the main thread.
// The handler only writes a byte to a self-pipe; the event loop reads it and hands it to the quit handler, which ends
// the application the way a menu quit does (its closing work first, while the windows are still up); without one it
// quits the event loop at once. A process started with SIGHUP ignored (nohup) keeps it ignored.
class UnixSignalQuitter : public QObject {
  Q_OBJECT
 public:
  explicit UnixSignalQuitter(std::initializer_list<int> signals, QObject* parent = nullptr);
  ~UnixSignalQuitter() override;

  // The signal that arrived last, or 0.
  int receivedSignal() const { return m_received; }
  // Called on the main thread with each signal that arrives, in place of quitting the event loop.
  void setQuitHandler(std::function<void(int signal)> handler) { m_quitHandler = std::move(handler); }

 Q_SIGNALS:
  void signalReceived(int signal);

 private:
  void onReadable();

  QSocketNotifier* m_notifier = nullptr;
  std::function<void(int signal)> m_quitHandler;
  int m_received = 0;
};

}  // namespace vorn
