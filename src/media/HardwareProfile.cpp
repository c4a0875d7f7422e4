#include "media/HardwareProfile.h"

#include <QThread>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace vorn {

namespace {

std::int64_t physicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::int64_t>(pages) * pageSize;
}

HardwareProfile::HardwareTier tierOf(int cores, std::int64_t memory) {
  constexpr std::int64_t kGiB = 1024LL * 1024 * 1024;
  using Tier = HardwareProfile::HardwareTier;
  if (cores < 4 || memory < 8 * kGiB) return Tier::entry;
  if (cores < 8 || memory < 16 * kGiB) return Tier::balanced;
  if (cores < 12 || memory < 32 * kGiB) return Tier::pro;
  return Tier::max;
}

}  // namespace

HardwareProfile& HardwareProfile::shared() {
  static HardwareProfile profile;
  return profile;
}

HardwareProfile::HardwareProfile() {
  const std::int64_t memory = physicalMemoryBytes();
  m_tier = tierOf(QThread::idealThreadCount(), memory);
  // A sixteenth of the machine's memory for all caches together.
  m_totalCacheBudgetBytes = std::max(kMinimumTotalCacheBudgetBytes, memory / 16);
}

HardwareProfile::HardwareProfile(HardwareTier tier, std::int64_t totalCacheBudgetBytes)
    : m_tier(tier), m_totalCacheBudgetBytes(std::max(kMinimumTotalCacheBudgetBytes, totalCacheBudgetBytes)) {}

std::int64_t HardwareProfile::scaledLimit(std::int64_t base, std::int64_t minimum) const {
  static constexpr double kTierFactors[] = {0.4, 1.0, 2.0, 3.0};
  double budgetFactor = 1.0;
  switch (performanceBudget()) {
    case PerformanceBudget::unconstrained:
      break;
    case PerformanceBudget::strained:
      budgetFactor = 0.5;
      break;
    case PerformanceBudget::critical:
      budgetFactor = 0.15;
      break;
  }
  const double scaled = std::trunc(kTierFactors[tierIndex()] * static_cast<double>(base) * budgetFactor);
  return std::max(static_cast<std::int64_t>(scaled), minimum);
}

double HardwareProfile::weight(CacheBudgetSlice slice) {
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

std::int64_t HardwareProfile::budgetBytes(CacheBudgetSlice slice) const {
  constexpr double kTotalWeight = 20;
  const auto bytes =
      static_cast<std::int64_t>(std::trunc(weight(slice) / kTotalWeight * static_cast<double>(m_totalCacheBudgetBytes)));
  return std::max(bytes, kMinimumSliceBytes);
}

HardwareProfile::PerformanceBudget HardwareProfile::performanceBudget() const {
  std::lock_guard lock(m_mutex);
  return m_budget;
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

void HardwareProfile::setPerformanceBudget(PerformanceBudget budget) {
  std::lock_guard lock(m_mutex);
  m_budget = budget;
}

}  // namespace vorn
