/*
 * Lets a test play the machine: it writes the fields, and the overridden getters return what they
 * hold at the moment of the call, so a test that keeps the shared pointer can change a reading
 * after a profile was built on it.
 */
#pragma once

#include "platform/HardwareSignals.h"

#include <cstdint>
#include <memory>

namespace vorn::test {

// A machine as a test wants it: every reading is a plain field.
class FakeHardwareSignals final : public HardwareSignalSource {
 public:
  static constexpr std::uint64_t kGiB = 1024ULL * 1024 * 1024;

  std::uint64_t memory = 16 * kGiB;
  int processors = 8;
  int performanceCores = 4;
  bool arm64 = true;
  ThermalState thermal = ThermalState::nominal;
  MemoryPressureLevel pressure = MemoryPressureLevel::nominal;
  bool lowPower = false;

  // Sets memory and performance cores alone; the 8 processors and nominal signals stay until the
  // caller changes them.
  static std::shared_ptr<FakeHardwareSignals> machine(std::uint64_t gib, int performanceCores) {
    auto source = std::make_shared<FakeHardwareSignals>();
    source->memory = gib * kGiB;
    source->performanceCores = performanceCores;
    return source;
  }

  std::uint64_t physicalMemoryBytes() const override { return memory; }
  int activeProcessorCount() const override { return processors; }
  int performanceCoreCount() const override { return performanceCores; }
  bool isArm64() const override { return arm64; }
  ThermalState thermalState() const override { return thermal; }
  MemoryPressureLevel memoryPressure() const override { return pressure; }
  bool isLowPowerEnabled() const override { return lowPower; }
};

}  // namespace vorn::test
