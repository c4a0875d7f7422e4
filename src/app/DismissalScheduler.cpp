#include "app/DismissalScheduler.h"

#include "platform/BootClockTimer.h"

namespace vorn {
namespace {

class BootClockCountdown : public DismissalCountdown {
 public:
  BootClockCountdown(double seconds, std::function<void()> fire) : m_timer(new BootClockTimer) {
    QObject::connect(m_timer, &BootClockTimer::timeout, m_timer, std::move(fire));
    m_timer->start(seconds);
  }
  // The countdown is often cancelled from inside its own callback (the dismissal it triggers
  // removes it), so the timer object is released once control is back in the event loop.
  ~BootClockCountdown() override {
    m_timer->stop();
    m_timer->disconnect();
    m_timer->deleteLater();
  }

 private:
  BootClockTimer* m_timer;
};

class BootClockScheduler : public DismissalScheduler {
 public:
  std::unique_ptr<DismissalCountdown> schedule(double seconds, std::function<void()> fire) override {
    return std::make_unique<BootClockCountdown>(seconds, std::move(fire));
  }
};

}  // namespace

std::unique_ptr<DismissalScheduler> makeBootClockDismissalScheduler() { return std::make_unique<BootClockScheduler>(); }

}  // namespace vorn
