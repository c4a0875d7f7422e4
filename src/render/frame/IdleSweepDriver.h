#pragma once

#include "render/frame/IdleActivityMonitor.h"
#include "render/frame/IdleSweepCoordinator.h"

#include <functional>
#include <memory>

namespace vorn {

// The idle sweep of one open editor: the activity monitor that decides when the user is idle and the
// coordinator that then fills the disk frame cache around the playhead. The editor reports every user
// action and every plan change here and stops the driver when it closes. Main thread only.
class IdleSweepDriver {
 public:
  // The monitor's idle action starts the coordinator; `isBusy` holds the sweep back while the user
  // plays, scrubs or waits on interactive frames.
  IdleSweepDriver(IdleSweepCoordinator::Closures closures, std::shared_ptr<SweepProgressReporter> reporter,
                  std::function<bool()> isBusy, IdleActivityMonitor::Timer timer = {});
  ~IdleSweepDriver();
  IdleSweepDriver(const IdleSweepDriver&) = delete;
  IdleSweepDriver& operator=(const IdleSweepDriver&) = delete;

  IdleActivityMonitor& monitor() { return *m_monitor; }
  IdleSweepCoordinator& coordinator() { return *m_coordinator; }

  // The user acted (playhead, playback, a canvas card playing): a running pass pauses and the idle
  // wait starts again.
  void noteActivity();
  // The plan may have changed: a pass for an older plan is dropped and the idle wait starts again.
  void notePlanMayHaveChanged();
  // Interactive work that held the sweep back has ended.
  void noteBusyEnded();
  // Cancels the idle timer and all sweep work; the editor calls it once, when it closes.
  void stop();

 private:
  std::unique_ptr<IdleSweepCoordinator> m_coordinator;
  std::unique_ptr<IdleActivityMonitor> m_monitor;
  bool m_isStopped = false;
};

}  // namespace vorn
