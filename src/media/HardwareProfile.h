#pragma once

#include "platform/HardwareSignals.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

namespace vorn {

// The one process-wide description of the machine the editor runs on: a tier fixed from its memory
// and performance cores, and the live thermal state, memory pressure and low-power mode. Every number
// the application scales by the hardware comes from here: the caches' byte budgets, the undo depth and
// decoder limits, the intensity of interface effects and the fidelity of non-interactive rendering.
// Queries may come from any thread and are derived afresh from one locked copy of the live state on
// every read. Each change of a live signal ends in `budgetChanged` on the main thread, which the cache
// budget coordinator answers.
class HardwareProfile : public QObject {
  Q_OBJECT

 public:
  enum class HardwareTier { entry = 0, balanced = 1, pro = 2, max = 3 };
  enum class PerformanceBudget { unconstrained = 0, strained = 1, critical = 2 };
  enum class NonInteractiveFidelity { standard, high, full };
  enum class CacheBudgetSlice {
    videoFrame,
    cardSnapshot,
    videoThumbnail,
    imageThumbnail,
    textCardSnapshot,
    waveform,
    previewFrame
  };

  // The name the change is known by in logs and to other processes' observers.
  static constexpr const char* kBudgetChangedNotification = "studio.vorn.HardwareProfile.budgetChanged";
  static constexpr std::int64_t kMinimumTotalCacheBudgetBytes = 96LL * 1024 * 1024;
  static constexpr std::int64_t kMinimumSliceBytes = 16LL * 1024 * 1024;

  static std::optional<HardwareTier> tierFromRawValue(int raw);
  static std::optional<PerformanceBudget> budgetFromRawValue(int raw);
  static QString tierName(HardwareTier tier);
  // The tier of a machine with this much memory and this many performance cores.
  static HardwareTier tierFor(std::uint64_t physicalMemoryBytes, int performanceCoreCount);
  // The most constrained of what the heat, the memory pressure and low-power mode each allow.
  static PerformanceBudget budgetFor(ThermalState thermalState, MemoryPressureLevel pressure, bool lowPower);
  static int share(CacheBudgetSlice slice);
  static int totalShare();

  // The profile of this machine, made on first use from the system's readings.
  static HardwareProfile& shared();
  // `given`, or the process's profile when none is given (a view or cache made without an owner that has one).
  static HardwareProfile& orShared(HardwareProfile* given) { return given ? *given : shared(); }

  // A profile over any source of readings: its facts are read once here, the live state starts from
  // its current thermal state and low-power mode with nominal memory pressure.
  explicit HardwareProfile(std::shared_ptr<HardwareSignalSource> source, QObject* parent = nullptr);
  ~HardwareProfile() override;

  HardwareTier tier() const { return m_tier; }
  // The tier's raw value, 0 (entry) to 3 (max); pools admit this plus a constant.
  int tierIndex() const { return static_cast<int>(m_tier); }
  std::uint64_t physicalMemoryBytes() const { return m_physicalMemoryBytes; }
  int activeProcessorCount() const { return m_activeProcessorCount; }
  int performanceCoreCount() const { return m_performanceCoreCount; }
  // Whether the CPU is arm64.
  bool isAppleSilicon() const { return m_isAppleSilicon; }
  // There is no Metal here; always false.
  bool supportsAppleGPUFamily9() const { return m_supportsAppleGPUFamily9; }

  ThermalState thermalState() const;
  MemoryPressureLevel memoryPressure() const;
  bool isLowPowerEnabled() const;

  PerformanceBudget performanceBudget() const;
  std::int64_t totalCacheBudgetBytes() const;
  std::int64_t cacheBudgetBytes(CacheBudgetSlice slice) const;
  int scaledCount(int base, int minimum) const;
  // The most threads one video decoder is given: eight scaled by the tier and the live budget, at least one
  // and never more than the processors.
  int decoderThreadBudget() const;
  // How much costly visual effect the machine affords now: 1 unconstrained, 0.7 strained (0.35 on the
  // entry tier), 0 critical. Interface animations scale their durations by it.
  double effectsIntensity() const;
  NonInteractiveFidelity nonInteractiveFidelity() const;
  bool isUnconstrained() const;
  bool prefersReducedFidelity() const;

  // "Hardware profile — tier: …, ram: … MB, pCores: …, cores: …, gpu9: …", logged once at creation.
  QString runtimeLine() const;

  // What the live signals report, main thread only. A memory-pressure event is always stored and
  // always announced (also back to nominal, which is not logged); a thermal state or low-power mode
  // equal to the stored one changes nothing.
  void handleMemoryPressureEvent(MemoryPressureLevel level);
  void handleThermalStateChange(ThermalState state);
  void handleLowPowerModeChange(bool enabled);

  // Reads the source's live signals every `interval` on the main thread and hands on what changed;
  // the system reports no events of its own. Later calls change nothing.
  void startMonitoring(std::chrono::milliseconds interval = std::chrono::seconds(2));
  // One reading of the live signals, as the monitor takes it.
  void pollSignals();

 Q_SIGNALS:
  void budgetChanged();

 private:
  struct LiveState {
    ThermalState thermalState = ThermalState::nominal;
    MemoryPressureLevel memoryPressure = MemoryPressureLevel::nominal;
    bool isLowPowerEnabled = false;
  };

  LiveState snapshot() const;
  static double tierFactor(HardwareTier tier);
  static double budgetFactor(PerformanceBudget budget);

  const std::shared_ptr<HardwareSignalSource> m_source;
  HardwareTier m_tier = HardwareTier::entry;
  std::uint64_t m_physicalMemoryBytes = 0;
  int m_activeProcessorCount = 1;
  int m_performanceCoreCount = 1;
  bool m_isAppleSilicon = false;
  bool m_supportsAppleGPUFamily9 = false;
  mutable std::mutex m_lock;
  LiveState m_live;  // under m_lock
  // The last memory-pressure level the monitor read; the system's events come only on a change.
  MemoryPressureLevel m_polledPressure = MemoryPressureLevel::nominal;
  QTimer* m_monitor = nullptr;
};

}  // namespace vorn
