#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace vorn {

// How hot the machine runs, from cool to about to shut down.
enum class ThermalState { nominal, fair, serious, critical };

// How hard the kernel is working to find memory.
enum class MemoryPressureLevel { nominal, warning, critical };

QString thermalStateName(ThermalState state);
QString memoryPressureLevelName(MemoryPressureLevel level);

// What the system says about the machine: fixed facts read once and live signals read on every poll.
// The hardware profile reads through this so tests can hand it any machine; a signal the system does
// not report reads as nominal and off.
class HardwareSignalSource {
 public:
  virtual ~HardwareSignalSource() = default;

  virtual std::uint64_t physicalMemoryBytes() const = 0;
  virtual int activeProcessorCount() const = 0;
  // The cores of the fastest kind; 0 when the system tells no kinds apart.
  virtual int performanceCoreCount() const = 0;
  virtual bool isArm64() const = 0;

  virtual ThermalState thermalState() const = 0;
  virtual MemoryPressureLevel memoryPressure() const = 0;
  virtual bool isLowPowerEnabled() const = 0;
};

// The Linux readings, under a root folder so tests can lay out a fake /proc and /sys:
// - memory pressure from "proc/pressure/memory" (PSI): warning once tasks stalled on memory for at
//   least 10 % of the last 10 s ("some avg10"), critical at 40 % of "some" or 10 % of "full" (every
//   runnable task stalled), the point where reclaim costs more than the caches save;
// - thermal state from "sys/class/thermal/thermal_zone*": the worst zone, by the highest trip point its
//   temperature reached: a critical or hot trip is critical, a passive trip (the kernel throttles)
//   serious, an active trip (fans) fair;
// - low power from "sys/firmware/acpi/platform_profile" reading "low-power";
// - performance cores as the cores with the highest "cpu_capacity" of "sys/devices/system/cpu".
class SystemHardwareSignals final : public HardwareSignalSource {
 public:
  explicit SystemHardwareSignals(QString root = QStringLiteral("/"));

  std::uint64_t physicalMemoryBytes() const override;
  int activeProcessorCount() const override;
  int performanceCoreCount() const override;
  bool isArm64() const override;

  ThermalState thermalState() const override;
  MemoryPressureLevel memoryPressure() const override;
  bool isLowPowerEnabled() const override;

  // The pressure level of one PSI "memory" file's text; nominal for text it cannot read.
  static MemoryPressureLevel pressureFromPsi(const QString& text);

 private:
  QString path(const QString& relative) const;

  QString m_root;
};

// The source the process's one hardware profile reads, taken when that profile is made: the system's, unless the
// host gave another before. A host whose results must not follow the machine's heat, memory or power (the test
// programs' shared main) gives one whose live signals stay calm.
std::shared_ptr<HardwareSignalSource> processHardwareSignals();
void setProcessHardwareSignals(std::shared_ptr<HardwareSignalSource> source);

}  // namespace vorn
