#pragma once

#include "media/HardwareProfile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

namespace vorn::test {

// Holds a machine's live signals (heat, memory pressure, low power) at ease while a case runs, its monitor stopped,
// and gives them back as they were: memory pressure empties the caches, heat shrinks their budgets and scales every
// motion's length, whatever the machine's load.
class PinnedMachine {
 public:
  void pin(HardwareProfile& machine) {
    if (m_pinned) return;
    m_pinned = Pinned{&machine, machine.thermalState(), machine.memoryPressure(), machine.isLowPowerEnabled(),
                      machine.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly)};
    if (m_pinned->monitor) m_pinned->monitor->stop();
    machine.handleThermalStateChange(ThermalState::nominal);
    machine.handleMemoryPressureEvent(MemoryPressureLevel::nominal);
    machine.handleLowPowerModeChange(false);
  }
  void unpin() {
    if (!m_pinned) return;
    HardwareProfile& machine = *m_pinned->machine;
    machine.handleThermalStateChange(m_pinned->thermal);
    machine.handleMemoryPressureEvent(m_pinned->pressure);
    machine.handleLowPowerModeChange(m_pinned->lowPower);
    if (m_pinned->monitor) m_pinned->monitor->start();
    m_pinned.reset();
  }

 private:
  struct Pinned {
    HardwareProfile* machine;
    ThermalState thermal;
    MemoryPressureLevel pressure;
    bool lowPower;
    QPointer<QTimer> monitor;
  };
  std::optional<Pinned> m_pinned;
};

}  // namespace vorn::test
