#pragma once

#include "platform/WorkActivityRegistry.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

namespace vorn {

// Where the idle sweep reports its progress; called on the main thread.
class SweepProgressReporter {
 public:
  virtual ~SweepProgressReporter() = default;
  virtual void sweepStarted() = 0;
  virtual void sweepResumed(std::int64_t completed, std::int64_t planned) = 0;
  virtual void sweepProgressed(double fraction) = 0;
  virtual void sweepFinished() = 0;
  virtual void sweepDropped() = 0;
  virtual void sweepPaused() = 0;
};

// Shows the sweep as one work item of the registry. Within a pass the shown progress never goes back,
// and a pass resumed after a pause continues from the progress it had; a pause ends the item, so the
// resumed pass is a new item, hidden again for the registry's reveal delay.
class WorkActivitySweepReporter : public SweepProgressReporter {
 public:
  WorkActivitySweepReporter(WorkActivityRegistry* registry, QString label);
  void sweepStarted() override;
  void sweepResumed(std::int64_t completed, std::int64_t planned) override;
  void sweepProgressed(double fraction) override;
  void sweepFinished() override;
  void sweepDropped() override;
  void sweepPaused() override;

 private:
  void beginTicket();
  void endTicket();

  QPointer<WorkActivityRegistry> m_registry;
  const QString m_label;
  std::shared_ptr<WorkTicket> m_ticket;
  double m_lastFraction = 0;
};

}  // namespace vorn
