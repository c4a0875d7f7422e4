// The recording engine fed ten minutes of 44.1 kHz stereo as fast as it takes them: the whole take's time
// (to set beside `ffmpeg -f f32le -ar 44100 -ac 2 -i raw -ac 1 -ar 48000 -c:a aac -b:a 128k out.m4a`) and
// the cost of one 4096-frame write, which must stay far below the ~93 ms of audio it holds.
#include "media/recording/AudioRecordingEngine.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <vector>

namespace vorn {
namespace {

// Hands each buffer straight to the engine's handler on the calling thread.
class PushSource : public RecordingAudioSource {
 public:
  PcmAudioFormat format() const override { return PcmAudioFormat{44100, 2}; }
  QString displayName() const override { return QStringLiteral("Bench"); }
  bool requiresMicrophoneAccess() const override { return false; }
  std::optional<RecordingError> start(Handler handler) override {
    m_handler = std::move(handler);
    return std::nullopt;
  }
  void stop() override { m_handler = nullptr; }
  void push(const PcmAudioBuffer& buffer) {
    if (m_handler) m_handler(buffer);
  }

 private:
  Handler m_handler;
};

void BM_RecordTenMinutesOfCdStereo(benchmark::State& state) {
  constexpr double kSeconds = 600;
  constexpr std::int64_t kFrames = 4096;
  const auto buffers = static_cast<std::int64_t>(std::ceil(kSeconds * 44100 / kFrames));
  // A few distinct buffers of a tone, reused, so the bench measures the engine and not the generator.
  std::vector<PcmAudioBuffer> tone;
  double phase = 0;
  for (int b = 0; b < 16; ++b) {
    PcmAudioBuffer buffer(PcmAudioFormat{44100, 2}, kFrames);
    for (std::int64_t i = 0; i < kFrames; ++i) {
      const float sample = 0.5f * static_cast<float>(std::sin(phase));
      phase += 2.0 * 3.141592653589793 * 220.0 / 44100.0;
      buffer.channel(0)[i] = sample;
      buffer.channel(1)[i] = sample;
    }
    tone.push_back(std::move(buffer));
  }
  std::vector<double> writeMilliseconds;
  writeMilliseconds.reserve(static_cast<std::size_t>(buffers));
  for (auto _ : state) {
    QTemporaryDir dir;
    auto source = std::make_shared<PushSource>();
    AudioRecordingEngine engine(source);
    if (engine.start(QDir(dir.path()).filePath(QStringLiteral("bench.m4a")))) {
      state.SkipWithError("the engine did not start");
      return;
    }
    writeMilliseconds.clear();
    for (std::int64_t b = 0; b < buffers; ++b) {
      const auto before = std::chrono::steady_clock::now();
      source->push(tone[static_cast<std::size_t>(b % 16)]);
      writeMilliseconds.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
    }
    const auto recorded = engine.finish();
    if (!recorded) state.SkipWithError("the take failed");
  }
  std::sort(writeMilliseconds.begin(), writeMilliseconds.end());
  const auto at = [&](double quantile) {
    return writeMilliseconds[static_cast<std::size_t>(quantile * static_cast<double>(writeMilliseconds.size() - 1))];
  };
  state.counters["write_p50_ms"] = at(0.5);
  state.counters["write_p99_ms"] = at(0.99);
  state.counters["write_max_ms"] = writeMilliseconds.back();
  state.counters["buffers"] = static_cast<double>(buffers);
}
BENCHMARK(BM_RecordTenMinutesOfCdStereo)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace vorn
