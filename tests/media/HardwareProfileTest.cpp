/*
 * Checks how memory, core counts and live signals become a tier and a budget, and how those two
 * scale caches, counts, threads and effects. Most cases fill a fake source first and then build a
 * profile on it, because the profile takes its starting state from the source. Later changes reach
 * it by the handle calls or by pollSignals(), and a signal spy counts the announcements. The
 * kernel-file reader is tested apart from this, against a temporary directory that takes the place
 * of the file system root. The last test works on the profile shared by the whole process and so
 * has to reset it.
 */
#include "media/HardwareProfile.h"

#include "FakeHardwareSignals.h"
#include "platform/ProcessKeeps.h"
#include "support/TempDir.h"

#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Tier = HardwareProfile::HardwareTier;
using Budget = HardwareProfile::PerformanceBudget;
using Slice = HardwareProfile::CacheBudgetSlice;
using Fidelity = HardwareProfile::NonInteractiveFidelity;
using test::FakeHardwareSignals;

// Live state that produces each budget: nothing, a warning of memory pressure, critical heat.
void putUnder(FakeHardwareSignals& source, Budget budget) {
  // Both fields are written on each call, so a source moved from critical to strained does not
  // keep its heat. Strained comes from low power alone; the pressure reading is left as it was.
  source.thermal = budget == Budget::critical ? ThermalState::critical : ThermalState::nominal;
  source.lowPower = budget == Budget::strained;
}

// A profile of the given tier (by its memory) whose live state is already at the given budget.
std::unique_ptr<HardwareProfile> profileOf(Tier tier, Budget budget) {
  // Indexed by the tier's number, so the order must match the enumeration: entry 8 GiB, balanced
  // 16, pro 32, max 64. With four performance cores the memory alone decides the tier.
  static constexpr std::uint64_t kMemoryOfTier[] = {8, 16, 32, 64};
  auto source = FakeHardwareSignals::machine(kMemoryOfTier[static_cast<int>(tier)], 4);
  putUnder(*source, budget);
  auto profile = std::make_unique<HardwareProfile>(source);
  // Guards the helper itself: if the tier limits move, the failure shows here and not only as a
  // puzzling number in the calling test.
  EXPECT_EQ(profile->tier(), tier);
  EXPECT_EQ(profile->performanceBudget(), budget);
  return profile;
}

// Every message written while it lives.
class LogCapture {
 public:
  LogCapture() {
    s_messages.clear();
    // Qt hands back the handler it replaces; the destructor needs it to restore logging for the
    // tests that follow.
    m_previous = qInstallMessageHandler(&LogCapture::handle);
  }
  ~LogCapture() { qInstallMessageHandler(m_previous); }
  const QStringList& messages() const { return s_messages; }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { s_messages.append(message); }
  // Static because Qt takes a plain function pointer, which carries no object. Captures therefore
  // share one list, and a second one opened inside the first would empty it.
  static inline QStringList s_messages;
  QtMessageHandler m_previous = nullptr;
};

TEST(HardwareProfile, ClassifiesTheMachineByMemoryAndPerformanceCores) {
  struct Case {
    std::uint64_t gib;
    int performanceCores;
    int processors;
    Tier tier;
  };
  // Either reading can lift the tier: 18 GiB is pro with 8 cores and max with 10, while 48 GiB is
  // max with only 4. The pair 13 and 14 GiB pins the border between entry and balanced.
  const Case cases[] = {
      {16, 4, 8, Tier::balanced}, {8, 4, 8, Tier::entry}, {18, 10, 12, Tier::max},  {18, 8, 12, Tier::pro},
      {48, 4, 8, Tier::max},      {24, 4, 8, Tier::pro},  {13, 4, 8, Tier::entry},  {14, 4, 8, Tier::balanced},
      // No reading of performance cores: the active processors take their place.
      {8, 0, 10, Tier::max},      {8, 0, 8, Tier::pro},   {8, -1, 4, Tier::entry},
  };
  for (const Case& c : cases) {
    auto source = FakeHardwareSignals::machine(c.gib, c.performanceCores);
    source->processors = c.processors;
    const HardwareProfile profile(source);
    EXPECT_EQ(profile.tier(), c.tier) << c.gib << " GiB, " << c.performanceCores << " cores";
    // A count of zero or less means no reading, so {8, -1, 4} must report 4 performance cores,
    // taken from the processors.
    EXPECT_EQ(profile.performanceCoreCount(), c.performanceCores > 0 ? c.performanceCores : c.processors);
    EXPECT_EQ(profile.activeProcessorCount(), c.processors);
    EXPECT_FALSE(profile.supportsAppleGPUFamily9());
  }
}

TEST(HardwareProfile, RawValuesOutsideTheEnumerationsGiveNothing) {
  EXPECT_EQ(HardwareProfile::tierFromRawValue(3), Tier::max);
  EXPECT_EQ(HardwareProfile::tierFromRawValue(4), std::nullopt);
  EXPECT_EQ(HardwareProfile::tierFromRawValue(-1), std::nullopt);
  EXPECT_EQ(HardwareProfile::budgetFromRawValue(2), Budget::critical);
  EXPECT_EQ(HardwareProfile::budgetFromRawValue(3), std::nullopt);
  // The slices divide the total in twentieths; the cache figures in the next test follow from this
  // sum.
  EXPECT_EQ(HardwareProfile::totalShare(), 20);
}

TEST(HardwareProfile, CacheBudgetsFollowMemoryTierAndBudget) {
  const HardwareProfile balanced(FakeHardwareSignals::machine(16, 4));
  // 16 GiB is 17179869184 bytes; 12 % of that is 2061584302.08, cut to whole bytes. The preview
  // slice then gets 6 of 20 shares, the waveform 1 and the video frames 4.
  EXPECT_EQ(balanced.totalCacheBudgetBytes(), 2061584302);
  EXPECT_EQ(balanced.cacheBudgetBytes(Slice::previewFrame), 618475290);
  EXPECT_EQ(balanced.cacheBudgetBytes(Slice::waveform), 103079215);
  EXPECT_EQ(balanced.cacheBudgetBytes(Slice::videoFrame), 412316860);

  const auto entryCritical = profileOf(Tier::entry, Budget::critical);
  // Exactly 96 MiB, so the total has stopped following the percentage here.
  EXPECT_EQ(entryCritical->totalCacheBudgetBytes(), 100663296);
  // Walks the slices by raw value and ends at previewFrame; a slice added after it would not be
  // covered unless this bound moves too.
  for (int slice = 0; slice <= static_cast<int>(Slice::previewFrame); ++slice) {
    EXPECT_GE(entryCritical->cacheBudgetBytes(static_cast<Slice>(slice)), 16777216) << slice;
  }
  EXPECT_EQ(entryCritical->cacheBudgetBytes(Slice::previewFrame), 30198988);
  // One share of 96 MiB would be 5033164 bytes, so the slice is raised to the 16 MiB minimum. The
  // preview slice, at 6 shares, stays above it and is not raised. Raised slices can thus add up to
  // more than the total.
  EXPECT_EQ(entryCritical->cacheBudgetBytes(Slice::waveform), 16777216);

  // Strained halves the total of a pro machine (32 GiB × 0.12 × 2 × 0.5).
  EXPECT_EQ(profileOf(Tier::pro, Budget::strained)->totalCacheBudgetBytes(), 4123168604);
}

TEST(HardwareProfile, ScaledCountsFollowTierAndBudget) {
  struct Case {
    Tier tier;
    Budget budget;
    int depth;
  };
  // The first argument is the count for an unconstrained balanced machine, the second a floor. Max
  // under strain gives 50 × 3 × 0.5 = 75; balanced under strain gives 25, just at the floor, and
  // entry sits on the floor under each budget.
  const Case cases[] = {
      {Tier::entry, Budget::unconstrained, 25},  {Tier::entry, Budget::strained, 25},
      {Tier::entry, Budget::critical, 25},       {Tier::balanced, Budget::unconstrained, 50},
      {Tier::balanced, Budget::strained, 25},    {Tier::balanced, Budget::critical, 25},
      {Tier::pro, Budget::unconstrained, 100},   {Tier::pro, Budget::strained, 50},
      {Tier::pro, Budget::critical, 25},         {Tier::max, Budget::unconstrained, 150},
      {Tier::max, Budget::strained, 75},         {Tier::max, Budget::critical, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(profileOf(c.tier, c.budget)->scaledCount(50, 25), c.depth)
        << HardwareProfile::tierName(c.tier).toStdString() << " " << static_cast<int>(c.budget);
  }
  // The decoder's limits: 48 frames and 12 generators on a balanced machine, their floors on entry.
  EXPECT_EQ(profileOf(Tier::balanced, Budget::unconstrained)->scaledCount(48, 12), 48);
  EXPECT_EQ(profileOf(Tier::entry, Budget::unconstrained)->scaledCount(12, 4), 4);
}

// One decoder's threads: eight on a balanced machine, scaled by tier and budget, never more than the
// processors.
TEST(HardwareProfile, DecoderThreadBudgetFollowsTierBudgetAndProcessors) {
  // With 32 processors the cap stays out of the way and the scaling shows: max gives 8 × 3 = 24,
  // and strain halves it to 12. The last case has 6 processors, so the same 24 is cut to 6.
  struct Case {
    Tier tier;
    Budget budget;
    int processors;
    int threads;
  };
  const Case cases[] = {
      {Tier::entry, Budget::unconstrained, 32, 3}, {Tier::balanced, Budget::unconstrained, 32, 8},
      {Tier::pro, Budget::unconstrained, 32, 16},  {Tier::max, Budget::unconstrained, 32, 24},
      {Tier::max, Budget::strained, 32, 12},       {Tier::max, Budget::critical, 32, 3},
      {Tier::balanced, Budget::critical, 32, 1},   {Tier::max, Budget::unconstrained, 6, 6},
  };
  for (const Case& c : cases) {
    static constexpr std::uint64_t kMemoryOfTier[] = {8, 16, 32, 64};
    // profileOf() would not do here: it leaves the source at 8 processors, which would cap the 16
    // and 24 threads expected of pro and max.
    auto source = FakeHardwareSignals::machine(kMemoryOfTier[static_cast<int>(c.tier)], 4);
    source->processors = c.processors;
    putUnder(*source, c.budget);
    const HardwareProfile profile(source);
    EXPECT_EQ(profile.decoderThreadBudget(), c.threads)
        << HardwareProfile::tierName(c.tier).toStdString() << " " << static_cast<int>(c.budget);
  }
}

TEST(HardwareProfile, TheBudgetIsTheMostConstrainedOfHeatMemoryAndPower) {
  struct Case {
    ThermalState thermal;
    MemoryPressureLevel pressure;
    bool lowPower;
    Budget budget;
  };
  // The worst signal wins and the signals do not add up: serious heat with critical pressure is
  // critical because of the pressure alone. Fair heat costs nothing, and low power by itself goes
  // no further than strained.
  const Case cases[] = {
      {ThermalState::nominal, MemoryPressureLevel::nominal, false, Budget::unconstrained},
      {ThermalState::fair, MemoryPressureLevel::nominal, false, Budget::unconstrained},
      {ThermalState::nominal, MemoryPressureLevel::nominal, true, Budget::strained},
      {ThermalState::critical, MemoryPressureLevel::nominal, true, Budget::critical},
      {ThermalState::serious, MemoryPressureLevel::critical, false, Budget::critical},
      {ThermalState::serious, MemoryPressureLevel::nominal, false, Budget::strained},
      {ThermalState::nominal, MemoryPressureLevel::warning, false, Budget::strained},
      {ThermalState::fair, MemoryPressureLevel::critical, true, Budget::critical},
  };
  for (const Case& c : cases) {
    // A static function of the three readings, so the rule is tested without a source or a
    // profile.
    EXPECT_EQ(HardwareProfile::budgetFor(c.thermal, c.pressure, c.lowPower), c.budget)
        << thermalStateName(c.thermal).toStdString() << " " << memoryPressureLevelName(c.pressure).toStdString()
        << " " << c.lowPower;
  }
}

TEST(HardwareProfile, EffectsAndFidelityFollowTierAndBudget) {
  struct Case {
    Tier tier;
    Budget budget;
    double intensity;
    Fidelity fidelity;
    bool reduced;
  };
  // Strain costs entry more than the others: its effects drop to 0.35 where balanced and max keep
  // 0.7, and its fidelity falls from high to standard while theirs holds. Critical turns effects
  // off on entry and max alike. Entry prefers reduced fidelity even when unconstrained; the other
  // tiers listed do so only under a constraint.
  const Case cases[] = {
      {Tier::entry, Budget::unconstrained, 1.0, Fidelity::high, true},
      {Tier::entry, Budget::strained, 0.35, Fidelity::standard, true},
      {Tier::entry, Budget::critical, 0.0, Fidelity::standard, true},
      {Tier::balanced, Budget::unconstrained, 1.0, Fidelity::high, false},
      {Tier::balanced, Budget::strained, 0.7, Fidelity::high, true},
      {Tier::pro, Budget::unconstrained, 1.0, Fidelity::full, false},
      {Tier::max, Budget::strained, 0.7, Fidelity::full, true},
      {Tier::max, Budget::critical, 0.0, Fidelity::standard, true},
  };
  for (const Case& c : cases) {
    const auto profile = profileOf(c.tier, c.budget);
    const std::string label = HardwareProfile::tierName(c.tier).toStdString() + " " + std::to_string(int(c.budget));
    EXPECT_DOUBLE_EQ(profile->effectsIntensity(), c.intensity) << label;
    EXPECT_EQ(profile->nonInteractiveFidelity(), c.fidelity) << label;
    EXPECT_EQ(profile->prefersReducedFidelity(), c.reduced) << label;
    EXPECT_EQ(profile->isUnconstrained(), c.budget == Budget::unconstrained) << label;
  }
}

TEST(HardwareProfile, LiveSignalsAnnounceBudgetChanges) {
  auto source = FakeHardwareSignals::machine(16, 4);
  HardwareProfile profile(source);
  QSignalSpy changed(&profile, &HardwareProfile::budgetChanged);

  {
    // The capture lives in its own block so that its list holds just the messages of this one
    // event.
    LogCapture log;
    profile.handleMemoryPressureEvent(MemoryPressureLevel::critical);
    EXPECT_EQ(profile.performanceBudget(), Budget::critical);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Memory pressure changed to critical")});
  }
  EXPECT_EQ(changed.count(), 1);
  {
    // Back to normal: stored and announced, but nothing worth a log line.
    LogCapture log;
    profile.handleMemoryPressureEvent(MemoryPressureLevel::nominal);
    EXPECT_TRUE(log.messages().isEmpty());
  }
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(profile.memoryPressure(), MemoryPressureLevel::nominal);
  // Every memory event is announced, even one that repeats the stored level.
  profile.handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  EXPECT_EQ(changed.count(), 3);

  {
    LogCapture log;
    // The memory pressure is nominal again by now, so the strained budget checked further down
    // comes from the heat alone.
    profile.handleThermalStateChange(ThermalState::serious);
    EXPECT_EQ(log.messages(), QStringList{QStringLiteral("Thermal state changed to serious")});
  }
  EXPECT_EQ(changed.count(), 4);
  profile.handleThermalStateChange(ThermalState::serious);
  // Unlike a memory event, a repeated heat or low-power report is dropped: the count stays at 4.
  EXPECT_EQ(changed.count(), 4);
  EXPECT_EQ(profile.performanceBudget(), Budget::strained);

  {
    LogCapture log;
    // Serious heat already holds the budget at strained, so low power does not move it. The count
    // still rises to 5, since a changed reading is announced even when the resulting budget is the
    // same.
    profile.handleLowPowerModeChange(true);
    EXPECT_TRUE(log.messages().isEmpty());
  }
  EXPECT_EQ(changed.count(), 5);
  profile.handleLowPowerModeChange(true);
  EXPECT_EQ(changed.count(), 5);
  EXPECT_TRUE(profile.isLowPowerEnabled());
}

TEST(HardwareProfile, PollingHandsOnOnlyWhatChanged) {
  auto source = FakeHardwareSignals::machine(16, 4);
  source->lowPower = true;
  HardwareProfile profile(source);
  EXPECT_TRUE(profile.isLowPowerEnabled());
  EXPECT_EQ(profile.memoryPressure(), MemoryPressureLevel::nominal);
  QSignalSpy changed(&profile, &HardwareProfile::budgetChanged);

  // Nothing has moved since the constructor read the source, so the first poll must be silent, low
  // power included.
  profile.pollSignals();
  EXPECT_EQ(changed.count(), 0);
  source->pressure = MemoryPressureLevel::warning;
  profile.pollSignals();
  profile.pollSignals();
  // Two polls saw the warning but only the first found it new. Without that comparison each poll
  // would announce again, as handleMemoryPressureEvent() does for a repeated level.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(profile.memoryPressure(), MemoryPressureLevel::warning);
  source->pressure = MemoryPressureLevel::nominal;
  source->thermal = ThermalState::fair;
  profile.pollSignals();
  // One poll, two announcements: pressure and heat are handed on separately, which takes the count
  // from 1 to 3.
  EXPECT_EQ(changed.count(), 3);
  // Pressure is nominal and heat only fair; the low power set at the start is what keeps the
  // budget strained.
  EXPECT_EQ(profile.performanceBudget(), Budget::strained);
}

TEST(HardwareProfile, RuntimeLineNamesTheMachine) {
  auto source = FakeHardwareSignals::machine(16, 4);
  source->processors = 10;
  // Must come before the profile, because the constructor writes the line. The memory figure is in
  // units of 1024 × 1024 bytes: 16 GiB gives 16384.
  LogCapture log;
  const HardwareProfile profile(source);
  const QString line =
      QStringLiteral("Hardware profile — tier: balanced, ram: 16384 MB, pCores: 4, cores: 10, gpu9: false");
  EXPECT_EQ(profile.runtimeLine(), line);
  EXPECT_EQ(log.messages(), QStringList{line});
}

TEST(SystemHardwareSignals, ReadsPressureHeatPowerAndCoresFromTheKernelFiles) {
  test::TempDir root;
  // The directory acts as the root, so paths such as proc/pressure/memory are looked up beneath
  // it.
  const SystemHardwareSignals empty(root.path());
  // Nothing readable: nominal, off, no core kinds.
  EXPECT_EQ(empty.memoryPressure(), MemoryPressureLevel::nominal);
  EXPECT_EQ(empty.thermalState(), ThermalState::nominal);
  EXPECT_FALSE(empty.isLowPowerEnabled());
  EXPECT_EQ(empty.performanceCoreCount(), 0);

  root.write(QStringLiteral("proc/pressure/memory"),
             "some avg10=12.50 avg60=3.00 avg300=1.00 total=100\nfull avg10=2.00 avg60=0.00 avg300=0.00 total=5\n");
  root.write(QStringLiteral("sys/firmware/acpi/platform_profile"), "low-power\n");
  // One cool zone, one past its passive trip; an unset trip point at 0 counts for nothing.
  root.write(QStringLiteral("sys/class/thermal/thermal_zone0/temp"), "45000\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_type"), "critical\n");
  // Were this 0 taken as a real limit, the zone at 45 °C would be past its critical point and the
  // whole reading would turn critical.
  root.write(QStringLiteral("sys/class/thermal/thermal_zone0/trip_point_0_temp"), "0\n");
  // Temperatures are in thousandths of a degree. 91 °C is past the active trip at 60 and the
  // passive one at 90 but below the critical one at 105, which makes the heat serious.
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/temp"), "91000\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_0_type"), "active\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_0_temp"), "60000\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_1_type"), "passive\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_1_temp"), "90000\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_2_type"), "critical\n");
  root.write(QStringLiteral("sys/class/thermal/thermal_zone1/trip_point_2_temp"), "105000\n");
  // Two big cores (one with two threads) and two little ones.
  const auto cpu = [&](int index, const char* capacity, const char* core) {
    const QString dir = QStringLiteral("sys/devices/system/cpu/cpu%1/").arg(index);
    root.write(dir + QStringLiteral("cpu_capacity"), capacity);
    // Threads of one core share the core id, and the package id tells apart equal core ids on
    // different packages.
    root.write(dir + QStringLiteral("topology/core_id"), core);
    root.write(dir + QStringLiteral("topology/physical_package_id"), "0");
  };
  cpu(0, "512", "0");
  cpu(1, "512", "1");
  // Processors 2 and 3 are both core 2, so the three processors of capacity 1024 make two cores.
  // The smaller capacity of 512 marks processors 0 and 1 as the little ones.
  cpu(2, "1024", "2");
  cpu(3, "1024", "2");
  cpu(4, "1024", "3");

  const SystemHardwareSignals machine(root.path());
  // The "some" average of 12.50 is past the warning limit of 10, while the "full" average of 2.00
  // is below its own.
  EXPECT_EQ(machine.memoryPressure(), MemoryPressureLevel::warning);
  EXPECT_TRUE(machine.isLowPowerEnabled());
  EXPECT_EQ(machine.thermalState(), ThermalState::serious);
  EXPECT_EQ(machine.performanceCoreCount(), 2);
}

TEST(SystemHardwareSignals, PressureThresholds) {
  struct Case {
    const char* text;
    MemoryPressureLevel level;
  };
  // Only avg10 varies here. The limits include their own value: "some" warns from 10 and is
  // critical at 40, while "full" is critical from 10 already, even when "some" alone would only
  // warn. A missing "full" line is accepted, and text that cannot be read counts as nominal.
  const Case cases[] = {
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\nfull avg10=0.00 avg60=0.00 avg300=0.00 total=0",
       MemoryPressureLevel::nominal},
      {"some avg10=9.99 avg60=0 avg300=0 total=0\nfull avg10=9.99 avg60=0 avg300=0 total=0",
       MemoryPressureLevel::nominal},
      {"some avg10=10.00 avg60=0 avg300=0 total=0", MemoryPressureLevel::warning},
      {"some avg10=40.00 avg60=0 avg300=0 total=0", MemoryPressureLevel::critical},
      {"some avg10=12.00 avg60=0 avg300=0 total=0\nfull avg10=10.00 avg60=0 avg300=0 total=0",
       MemoryPressureLevel::critical},
      {"garbage", MemoryPressureLevel::nominal},
      {"", MemoryPressureLevel::nominal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SystemHardwareSignals::pressureFromPsi(QString::fromLatin1(c.text)), c.level) << c.text;
  }
}

// The process's own profile, as every test meets it: a pressure, heat or low-power report an earlier piece of work left
// is let go of with the process's other keeps, and its readings never follow the machine (the test programs give it a
// calm source), so a busy machine with its memory nearly gone still plays every motion at full length.
TEST(HardwareProfile, TheProcessProfileStartsEachPieceOfWorkCalm) {
  HardwareProfile& profile = HardwareProfile::shared();
  ASSERT_EQ(profile.performanceBudget(), Budget::unconstrained);
  profile.handleMemoryPressureEvent(MemoryPressureLevel::critical);
  profile.handleThermalStateChange(ThermalState::serious);
  profile.handleLowPowerModeChange(true);
  // Proves that the three reports took hold; otherwise the checks after the reset would pass
  // without showing anything.
  ASSERT_EQ(profile.effectsIntensity(), 0);

  processkeeps::forgetAll();
  EXPECT_EQ(profile.memoryPressure(), MemoryPressureLevel::nominal);
  EXPECT_EQ(profile.thermalState(), ThermalState::nominal);
  EXPECT_FALSE(profile.isLowPowerEnabled());
  EXPECT_EQ(profile.effectsIntensity(), 1);
  // The reset alone is not enough: a poll reads the process's source again, and a source that
  // followed a busy machine would bring the strain straight back.
  profile.pollSignals();
  EXPECT_EQ(profile.performanceBudget(), Budget::unconstrained);
}

}  // namespace
}  // namespace vorn
