#pragma once

#include <cstdint>
#include <mutex>

namespace vorn {

// What this machine affords, fixed for the life of the process, and how strained it is right now.
// Sizes of worker pools and caches scale with it.
class HardwareProfile {
 public:
  enum class HardwareTier { entry, balanced, pro, max };
  enum class PerformanceBudget { unconstrained, strained, critical };
  enum class CacheBudgetSlice {
    videoFrame,
    cardSnapshot,
    videoThumbnail,
    imageThumbnail,
    textCardSnapshot,
    waveform,
    previewFrame
  };

  static constexpr std::int64_t kMinimumTotalCacheBudgetBytes = 96LL * 1024 * 1024;
  static constexpr std::int64_t kMinimumSliceBytes = 16LL * 1024 * 1024;

  static HardwareProfile& shared();

  HardwareTier tier() const { return m_tier; }
  // 0 to 3, entry to max.
  int tierIndex() const { return static_cast<int>(m_tier); }
  // The tier factor (0.4, 1, 2, 3) times base times the live budget factor (1, 0.5, 0.15), rounded
  // toward zero and never below minimum.
  std::int64_t scaledLimit(std::int64_t base, std::int64_t minimum) const;
  std::int64_t totalCacheBudgetBytes() const { return m_totalCacheBudgetBytes; }
  static double weight(CacheBudgetSlice slice);
  std::int64_t budgetBytes(CacheBudgetSlice slice) const;

  PerformanceBudget performanceBudget() const;
  // How much costly visual effect the machine affords now, read under the lock: 1 unconstrained, 0.7 strained
  // (0.35 on the entry tier), 0 critical. Interface animations scale their durations by it.
  double effectsIntensity() const;
  void setPerformanceBudget(PerformanceBudget budget);

  // For tests: a profile of a given tier and total cache budget.
  HardwareProfile(HardwareTier tier, std::int64_t totalCacheBudgetBytes);

 private:
  HardwareProfile();

  HardwareTier m_tier;
  std::int64_t m_totalCacheBudgetBytes;
  mutable std::mutex m_mutex;
  PerformanceBudget m_budget = PerformanceBudget::unconstrained;
};

}  // namespace vorn
