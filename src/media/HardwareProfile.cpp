/*
 * Turns a machine's memory and core counts into a fixed tier, and its live heat, memory pressure
 * and power mode into a budget, then multiplies factors of both into cache sizes, counts and
 * decoder threads. The constructor reads the fixed facts once. After that, polling feeds the
 * handlers, which store a changed signal under the mutex and emit `budgetChanged`. Queries copy
 * the live state under that same mutex and compute their answer from the copy, so no derived
 * number is stored that could go stale. Handlers and polling must run on the main thread.
 */
#include "media/HardwareProfile.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/ProcessKeeps.h"
#include "platform/media/VideoFrameReader.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

// Both raw-value readers reject numbers outside the enum before the cast, so the switches further
// down never meet a value without a case. Their bounds must move with the enumerators.
std::optional<HardwareProfile::HardwareTier> HardwareProfile::tierFromRawValue(int raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<HardwareTier>(raw);
}

std::optional<HardwareProfile::PerformanceBudget> HardwareProfile::budgetFromRawValue(int raw) {
  if (raw < 0 || raw > 2) return std::nullopt;
  return static_cast<PerformanceBudget>(raw);
}

QString HardwareProfile::tierName(HardwareTier tier) {
  switch (tier) {
    case HardwareTier::entry:
      return QStringLiteral("entry");
    case HardwareTier::balanced:
      return QStringLiteral("balanced");
    case HardwareTier::pro:
      return QStringLiteral("pro");
    case HardwareTier::max:
      return QStringLiteral("max");
  }
  return QStringLiteral("entry");
}

// Memory or cores alone can lift a machine to the two upper tiers, tested from the top down: 16
// GiB is balanced with 6 performance cores, pro with 8 and max with 10. Cores never lift a machine
// from entry to balanced.
HardwareProfile::HardwareTier HardwareProfile::tierFor(std::uint64_t physicalMemoryBytes, int performanceCoreCount) {
  const double gib = static_cast<double>(physicalMemoryBytes) / 1073741824.0;
  // 14 GiB, not 16, so a 16 GB machine whose firmware keeps some memory back is still balanced.
  if (gib >= 48 || performanceCoreCount > 9) return HardwareTier::max;
  if (gib >= 24 || performanceCoreCount > 7) return HardwareTier::pro;
  if (gib >= 14) return HardwareTier::balanced;
  return HardwareTier::entry;
}

HardwareProfile::PerformanceBudget HardwareProfile::budgetFor(ThermalState thermalState, MemoryPressureLevel pressure,
                                                              bool lowPower) {
  PerformanceBudget fromHeat = PerformanceBudget::unconstrained;
  if (thermalState == ThermalState::critical) fromHeat = PerformanceBudget::critical;
  if (thermalState == ThermalState::serious) fromHeat = PerformanceBudget::strained;
  PerformanceBudget fromMemory = PerformanceBudget::unconstrained;
  if (pressure == MemoryPressureLevel::warning) fromMemory = PerformanceBudget::strained;
  if (pressure == MemoryPressureLevel::critical) fromMemory = PerformanceBudget::critical;
  const PerformanceBudget fromPower = lowPower ? PerformanceBudget::strained : PerformanceBudget::unconstrained;
  // Taking the maximum works because the enumerators rise in severity. Serious heat with critical
  // memory pressure gives critical, while low-power mode alone gives strained.
  return std::max({fromHeat, fromMemory, fromPower});
}

int HardwareProfile::share(CacheBudgetSlice slice) {
  switch (slice) {
    case CacheBudgetSlice::videoFrame:
    case CacheBudgetSlice::cardSnapshot:
      return 4;
    case CacheBudgetSlice::videoThumbnail:
    case CacheBudgetSlice::imageThumbnail:
      return 2;
    case CacheBudgetSlice::textCardSnapshot:
    case CacheBudgetSlice::waveform:
      return 1;
    case CacheBudgetSlice::previewFrame:
      return 6;
  }
  return 0;
}

int HardwareProfile::totalShare() {
  static const int total = [] {
    int sum = 0;
    // The loop counts on the slices being numbered from 0 without gaps and on `previewFrame` being
    // the last; one added after it would be missing from the sum. The shares now add up to
    // 4+4+2+2+1+1+6 = 20.
    for (int slice = 0; slice <= static_cast<int>(CacheBudgetSlice::previewFrame); ++slice) {
      sum += share(static_cast<CacheBudgetSlice>(slice));
    }
    return sum;
  }();
  return total;
}

// The instance is created once, even when several threads ask together, and is never deleted, so
// references to it stay valid until the process ends.
HardwareProfile& HardwareProfile::shared() {
  static HardwareProfile* const profile = [] {
    auto* made = new HardwareProfile(processHardwareSignals());
    // Whichever thread asks first, the handlers and the signal belong to the main thread.
    if (QCoreApplication* app = QCoreApplication::instance()) made->moveToThread(app->thread());
    // Every reader sized by the machine takes its decoder threads from this machine's budget, as it is now.
    VideoFrameReader::setDecoderThreadBudget(made->decoderThreadBudget());
    // With `made` as the context object, the lambda runs in the profile's own thread, which is why
    // the move to the application's thread comes first.
    QObject::connect(made, &HardwareProfile::budgetChanged, made,
                     [made]() { VideoFrameReader::setDecoderThreadBudget(made->decoderThreadBudget()); });
    // Work that follows other work in one process (a test after another) finds the live signals as the source reads
    // them, not as the last work's own reports left them.
    processkeeps::add([made] {
      const MemoryPressureLevel pressure = made->m_source->memoryPressure();
      // Recording the level here as well keeps the next poll from announcing it a second time. The
      // comparison on the next line is needed because the pressure handler, unlike the other two,
      // does not filter out equal levels.
      made->m_polledPressure = pressure;
      if (made->memoryPressure() != pressure) made->handleMemoryPressureEvent(pressure);
      made->handleThermalStateChange(made->m_source->thermalState());
      made->handleLowPowerModeChange(made->m_source->isLowPowerEnabled());
    });
    return made;
  }();
  return *profile;
}

HardwareProfile::HardwareProfile(std::shared_ptr<HardwareSignalSource> source, QObject* parent)
    : QObject(parent), m_source(std::move(source)) {
  m_physicalMemoryBytes = m_source->physicalMemoryBytes();
  m_activeProcessorCount = std::max(1, m_source->activeProcessorCount());
  const int performanceCores = m_source->performanceCoreCount();
  // A source that reports no performance cores has all its processors counted as such, which also
  // feeds into the tier.
  m_performanceCoreCount = performanceCores > 0 ? performanceCores : m_activeProcessorCount;
  m_isAppleSilicon = m_source->isArm64();
  m_supportsAppleGPUFamily9 = false;
  m_tier = tierFor(m_physicalMemoryBytes, m_performanceCoreCount);
  m_live.thermalState = m_source->thermalState();
  // Pressure already present at start is picked up by the first poll, since `m_polledPressure`
  // starts at nominal too.
  m_live.memoryPressure = MemoryPressureLevel::nominal;
  m_live.isLowPowerEnabled = m_source->isLowPowerEnabled();
  qCInfo(logRuntime).noquote() << runtimeLine();
}

HardwareProfile::~HardwareProfile() = default;

QString HardwareProfile::runtimeLine() const {
  return QStringLiteral("Hardware profile — tier: %1, ram: %2 MB, pCores: %3, cores: %4, gpu9: %5")
      .arg(tierName(m_tier))
      .arg(m_physicalMemoryBytes >> 20)
      .arg(m_performanceCoreCount)
      .arg(m_activeProcessorCount)
      .arg(m_supportsAppleGPUFamily9 ? QStringLiteral("true") : QStringLiteral("false"));
}

HardwareProfile::LiveState HardwareProfile::snapshot() const {
  std::lock_guard lock(m_lock);
  return m_live;
}

ThermalState HardwareProfile::thermalState() const { return snapshot().thermalState; }
MemoryPressureLevel HardwareProfile::memoryPressure() const { return snapshot().memoryPressure; }
bool HardwareProfile::isLowPowerEnabled() const { return snapshot().isLowPowerEnabled; }

HardwareProfile::PerformanceBudget HardwareProfile::performanceBudget() const {
  // One copy serves all three signals; calling the three getters instead could mix values from
  // before and after a change.
  const LiveState live = snapshot();
  return budgetFor(live.thermalState, live.memoryPressure, live.isLowPowerEnabled);
}

double HardwareProfile::tierFactor(HardwareTier tier) {
  switch (tier) {
    case HardwareTier::entry:
      return 0.4;
    case HardwareTier::balanced:
      return 1.0;
    case HardwareTier::pro:
      return 2.0;
    case HardwareTier::max:
      return 3.0;
  }
  return 1.0;
}

double HardwareProfile::budgetFactor(PerformanceBudget budget) {
  switch (budget) {
    case PerformanceBudget::unconstrained:
      return 1.0;
    case PerformanceBudget::strained:
      return 0.5;
    case PerformanceBudget::critical:
      return 0.15;
  }
  return 1.0;
}

// A balanced 16 GiB machine gets 16 × 0.12 × 1.0 = 1.92 GiB unconstrained and half of that when
// strained. An entry machine with 8 GiB under a critical budget comes to about 59 MiB and is
// raised to the 96 MiB minimum.
std::int64_t HardwareProfile::totalCacheBudgetBytes() const {
  const double bytes =
      static_cast<double>(m_physicalMemoryBytes) * 0.12 * tierFactor(m_tier) * budgetFactor(performanceBudget());
  // Beyond 2^63 the conversion is undefined; no machine has that much memory, but the guard is cheap.
  if (!(bytes < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::max();
  return std::max(static_cast<std::int64_t>(bytes), kMinimumTotalCacheBudgetBytes);
}

// From a total of 96 MiB, `videoFrame` gets 4/20, or 19.2 MiB, while `waveform` would get 4.8 MiB
// and is raised to 16 MiB. Because of this minimum, the slices together can exceed the total.
std::int64_t HardwareProfile::cacheBudgetBytes(CacheBudgetSlice slice) const {
  const double bytes = static_cast<double>(share(slice)) / static_cast<double>(totalShare()) *
                       static_cast<double>(totalCacheBudgetBytes());
  if (!(bytes < 9223372036854775808.0)) return std::numeric_limits<std::int64_t>::max();
  return std::max(static_cast<std::int64_t>(bytes), kMinimumSliceBytes);
}

int HardwareProfile::scaledCount(int base, int minimum) const {
  const double count = tierFactor(m_tier) * static_cast<double>(base) * budgetFactor(performanceBudget());
  // Clamping comes before the cast because converting a double outside the int range is undefined.
  // Fractions are dropped: a base of 8 on a strained entry machine gives 1.6, so 1.
  const double clamped = std::clamp(std::trunc(count), -2147483648.0, 2147483647.0);
  return std::max(static_cast<int>(clamped), minimum);
}

int HardwareProfile::decoderThreadBudget() const {
  constexpr int kBaseDecoderThreads = 8;
  return std::min(scaledCount(kBaseDecoderThreads, 1), m_activeProcessorCount);
}

double HardwareProfile::effectsIntensity() const {
  switch (performanceBudget()) {
    case PerformanceBudget::unconstrained:
      return 1.0;
    case PerformanceBudget::strained:
      return m_tier == HardwareTier::entry ? 0.35 : 0.7;
    case PerformanceBudget::critical:
      return 0.0;
  }
  return 1.0;
}

// A critical budget overrides the tier, whereas a strained one lowers only the entry tier.
HardwareProfile::NonInteractiveFidelity HardwareProfile::nonInteractiveFidelity() const {
  const PerformanceBudget budget = performanceBudget();
  if (budget == PerformanceBudget::critical) return NonInteractiveFidelity::standard;
  switch (m_tier) {
    case HardwareTier::pro:
    case HardwareTier::max:
      return NonInteractiveFidelity::full;
    case HardwareTier::balanced:
      return NonInteractiveFidelity::high;
    case HardwareTier::entry:
      return budget == PerformanceBudget::unconstrained ? NonInteractiveFidelity::high
                                                        : NonInteractiveFidelity::standard;
  }
  return NonInteractiveFidelity::standard;
}

bool HardwareProfile::isUnconstrained() const { return performanceBudget() == PerformanceBudget::unconstrained; }

bool HardwareProfile::prefersReducedFidelity() const {
  return m_tier == HardwareTier::entry || performanceBudget() != PerformanceBudget::unconstrained;
}

void HardwareProfile::handleMemoryPressureEvent(MemoryPressureLevel level) {
  assertMainThread();
  {
    // The lock's scope ends before the signal is emitted: directly connected slots read the budget
    // back through `snapshot()`, and the mutex is not recursive, so emitting under it would
    // deadlock.
    std::lock_guard lock(m_lock);
    m_live.memoryPressure = level;
  }
  if (level != MemoryPressureLevel::nominal) {
    qCInfo(logRuntime).noquote() << QStringLiteral("Memory pressure changed to ") + memoryPressureLevelName(level);
  }
  Q_EMIT budgetChanged();
}

void HardwareProfile::handleThermalStateChange(ThermalState state) {
  assertMainThread();
  {
    std::lock_guard lock(m_lock);
    if (m_live.thermalState == state) return;
    m_live.thermalState = state;
  }
  qCInfo(logRuntime).noquote() << QStringLiteral("Thermal state changed to ") + thermalStateName(state);
  Q_EMIT budgetChanged();
}

void HardwareProfile::handleLowPowerModeChange(bool enabled) {
  assertMainThread();
  {
    std::lock_guard lock(m_lock);
    if (m_live.isLowPowerEnabled == enabled) return;
    m_live.isLowPowerEnabled = enabled;
  }
  Q_EMIT budgetChanged();
}

void HardwareProfile::startMonitoring(std::chrono::milliseconds interval) {
  assertMainThread();
  // A later call with another interval leaves the first timer's interval in place. The first
  // reading comes one interval after the start, not at once.
  if (m_monitor) return;
  m_monitor = new QTimer(this);
  m_monitor->setInterval(interval);
  connect(m_monitor, &QTimer::timeout, this, &HardwareProfile::pollSignals);
  m_monitor->start();
}

void HardwareProfile::pollSignals() {
  assertMainThread();
  const MemoryPressureLevel pressure = m_source->memoryPressure();
  // The comparison is with the last polled level, not the live one, so a level passed directly to
  // the handler stays until the source's own reading changes. One poll can emit `budgetChanged` up
  // to three times, once per signal.
  if (pressure != m_polledPressure) {
    m_polledPressure = pressure;
    handleMemoryPressureEvent(pressure);
  }
  handleThermalStateChange(m_source->thermalState());
  handleLowPowerModeChange(m_source->isLowPowerEnabled());
}

}  // namespace vorn
