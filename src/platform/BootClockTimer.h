#pragma once

#include <QObject>

class QSocketNotifier;

namespace vorn {

// A single-shot timer on the boot clock, which keeps counting while the machine sleeps (QTimer's
// monotonic clock stops during suspend). Used where a delay means wall time the user lived through,
// such as a notification's on-screen time.
class BootClockTimer : public QObject {
  Q_OBJECT
 public:
  explicit BootClockTimer(QObject* parent = nullptr);
  ~BootClockTimer() override;

  // Starts (or restarts) the countdown; a delay of 0 or less fires on the next event-loop turn.
  void start(double seconds);
  void stop();
  bool isActive() const { return m_active; }

 Q_SIGNALS:
  void timeout();

 private:
  void onReadable();

  int m_fd = -1;
  QSocketNotifier* m_notifier = nullptr;
  bool m_active = false;
};

}  // namespace vorn
