#include "media/SpectralNoiseReducer.h"

#include <QtGlobal>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn {

struct SpectralNoiseReducer::State {
  SpeexPreprocessState* preprocess = nullptr;
  ~State() {
    if (preprocess) speex_preprocess_state_destroy(preprocess);
  }
};

namespace {

struct SwrFreer {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

std::unique_ptr<SwrContext, SwrFreer> monoFloatConverter(int inputRate) {
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, SpectralNoiseReducer::kSampleRate, &mono, AV_SAMPLE_FMT_FLT,
                          inputRate, 0, nullptr) < 0) {
    return nullptr;
  }
  std::unique_ptr<SwrContext, SwrFreer> converter(raw);
  if (swr_init(converter.get()) < 0) return nullptr;
  return converter;
}

// Beyond full scale the 16-bit value saturates: wrapping would turn a loud peak into its opposite.
// Rounded half away from zero by hand, as lrint is a library call and this runs for every sample.
std::int16_t toSixteenBit(float sample) {
  const float scaled = sample * 32768.0f;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  if (scaled != scaled) return 0;  // NaN: no sound at all rather than an undefined conversion
  return static_cast<std::int16_t>(scaled + (scaled < 0 ? -0.5f : 0.5f));
}

}  // namespace

SpectralNoiseReducer::SpectralNoiseReducer() = default;

SpectralNoiseReducer::~SpectralNoiseReducer() {
  const std::lock_guard lock(m_mutex);
  m_states.clear();
}

int SpectralNoiseReducer::stateCount() const {
  const std::lock_guard lock(m_mutex);
  return static_cast<int>(m_states.size());
}

void SpectralNoiseReducer::reset() {
  const std::lock_guard lock(m_mutex);
  m_states.clear();
}

SpectralNoiseReducer::Result SpectralNoiseReducer::process(std::span<const float> samples, int channelCount,
                                                           double sampleRate) {
  Q_ASSERT(channelCount >= 1);
  const std::lock_guard lock(m_mutex);
  Result result;
  if (channelCount < 1 || samples.empty()) return result;
  result.channels = deinterleave(samples, channelCount);
  for (auto& channel : result.channels) channel = resampleTo48k(std::move(channel), sampleRate);
  while (m_states.size() < result.channels.size()) {
    auto state = std::make_unique<State>();
    state->preprocess = speex_preprocess_state_init(kFrameSize, kSampleRate);
    if (!state->preprocess) return result;
    spx_int32_t on = 1;
    speex_preprocess_ctl(state->preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
    m_states.push_back(std::move(state));
  }
  for (std::size_t c = 0; c < result.channels.size(); ++c) {
    auto probabilities = denoise(result.channels[c], *m_states[c]);
    if (c == 0) result.voiceProbabilities = std::move(probabilities);
  }
  return result;
}

std::vector<std::vector<float>> SpectralNoiseReducer::deinterleave(std::span<const float> samples, int channelCount) {
  if (channelCount == 1) {
    std::vector<float> channel;
    channel.reserve((samples.size() + kFrameSize - 1) / kFrameSize * kFrameSize);
    channel.assign(samples.begin(), samples.end());
    return {std::move(channel)};
  }
  const auto width = static_cast<std::size_t>(channelCount);
  const std::size_t frames = samples.size() / width;
  std::vector<std::vector<float>> channels(width);
  for (std::size_t c = 0; c < width; ++c) {
    // Room for the padding to whole frames, so denoising need not move the list.
    channels[c].reserve((frames + kFrameSize - 1) / kFrameSize * kFrameSize);
    channels[c].resize(frames);
    float* into = channels[c].data();
    const float* from = samples.data() + c;
    for (std::size_t f = 0; f < frames; ++f) into[f] = from[f * width];
  }
  return channels;
}

std::vector<float> SpectralNoiseReducer::resampleTo48k(std::vector<float> samples, double sampleRate) {
  if (std::abs(sampleRate - kSampleRate) <= 0.5) return samples;
  // libswresample takes whole rates; anything else has no converter and stays as it is.
  if (!(sampleRate >= 1 && sampleRate <= std::numeric_limits<int>::max()) || samples.empty() ||
      samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return samples;
  }
  const auto inputRate = static_cast<int>(std::lround(sampleRate));
  auto converter = monoFloatConverter(inputRate);
  if (!converter) return samples;
  const double capacity = std::floor(kSampleRate / sampleRate * static_cast<double>(samples.size()) + 64);
  if (capacity > std::numeric_limits<int>::max()) return samples;
  std::vector<float> output(static_cast<std::size_t>(capacity));
  const auto* input = reinterpret_cast<const std::uint8_t*>(samples.data());
  auto* into = reinterpret_cast<std::uint8_t*>(output.data());
  int made =
      swr_convert(converter.get(), &into, static_cast<int>(output.size()), &input, static_cast<int>(samples.size()));
  if (made < 0) return samples;
  // The converter holds back the tail its filter has not finished; telling it the input has ended
  // (no input) lets the tail out.
  std::size_t total = static_cast<std::size_t>(made);
  while (true) {
    if (output.size() - total < 256) output.resize(output.size() + 1024);
    into = reinterpret_cast<std::uint8_t*>(output.data() + total);
    made = swr_convert(converter.get(), &into, static_cast<int>(output.size() - total), nullptr, 0);
    if (made < 0) return samples;
    if (made == 0) break;
    total += static_cast<std::size_t>(made);
  }
  output.resize(total);
  return output;
}

std::vector<float> SpectralNoiseReducer::denoise(std::vector<float>& samples, State& state) {
  const std::size_t frames = (samples.size() + kFrameSize - 1) / kFrameSize;
  samples.resize(frames * kFrameSize, 0.0f);
  std::vector<float> probabilities;
  probabilities.reserve(frames);
  constexpr float kScale = 1.0f / 32768.0f;
  // One frame at a time through a frame-sized 16-bit buffer, so the samples stay in cache between the
  // conversions and speexdsp.
  for (std::size_t k = 0; k < frames; ++k) {
    float* frame = samples.data() + k * kFrameSize;
    for (int i = 0; i < kFrameSize; ++i) m_frame[static_cast<std::size_t>(i)] = toSixteenBit(frame[i]);
    speex_preprocess_run(state.preprocess, m_frame.data());
    spx_int32_t percent = 0;
    speex_preprocess_ctl(state.preprocess, SPEEX_PREPROCESS_GET_PROB, &percent);
    probabilities.push_back(static_cast<float>(percent) / 100.0f);
    for (int i = 0; i < kFrameSize; ++i) frame[i] = static_cast<float>(m_frame[static_cast<std::size_t>(i)]) * kScale;
  }
  return probabilities;
}

}  // namespace vorn
