#include "render/preview/AudioMixReader.h"

#include "platform/Logging.h"
#include "platform/media/AudioDecoder.h"
#include "render/audio/TimeStretcher.h"
#include "render/preview/AudioEffectProcessor.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn {

namespace {

constexpr int kBlockFrames = 4096;
// Segments whose source and composition lengths differ by no more than this play unstretched; the
// build only rescales differences above 1 ms, the rest is tick rounding.
constexpr double kUnstretchedTolerance = 0.002;

// Whether a segment's source has the channels of a 5.1 mix (sources with more are folded down to it).
bool keepsSurround(const CompositionTrackSegment& segment) {
  return segment.source && segment.source->channelCount >= AudioMixReader::kSurroundChannelCount;
}

}  // namespace

// The sound of one segment from some target frame on: decoded, then stretched when its speed asks.
struct AudioMixReader::SegmentStream {
  const CompositionTrackSegment* segment = nullptr;
  int sampleRate = 48000;
  // The layout the segment is decoded in: 6 for a source that keeps its 5.1 channels, else 2.
  int channels = kChannelCount;
  std::int64_t targetStart = 0;
  std::int64_t targetEnd = 0;
  std::int64_t nextFrame = -1;
  std::int64_t sourceFramesLeft = 0;
  bool stretched = false;
  bool failed = false;
  std::unique_ptr<AudioDecoder> decoder;
  std::unique_ptr<TimeStretcher> stretcher;
  std::vector<float> scratch;

  double rate() const {
    const double target = segment->targetRange.duration.seconds();
    return target > 0 ? segment->sourceRange.duration.seconds() / target : 1;
  }

  void reposition(std::int64_t frame) {
    nextFrame = frame;
    stretcher.reset();
    if (failed) return;
    if (!decoder) {
      AudioDecoder::Options options;
      options.sampleRate = sampleRate;
      options.channelCount = channels;
      options.streamIndex = segment->source->streamIndex;
      auto opened = AudioDecoder::open(segment->source->path, options);
      if (!opened) {
        failed = true;  // the decoder logged why; the segment plays as silence
        return;
      }
      decoder = opened.take();
    }
    const double sourceStart = segment->sourceRange.start.seconds();
    const double sourceTime = sourceStart + static_cast<double>(frame - targetStart) / sampleRate * rate();
    if (decoder->seek(RationalTime::fromSeconds(sourceTime, sampleRate))) {
      failed = true;
      return;
    }
    sourceFramesLeft =
        std::llround(segment->sourceRange.endSeconds() * sampleRate) - std::llround(sourceTime * sampleRate);
    if (stretched) stretcher = std::make_unique<TimeStretcher>(rate(), channels, sampleRate);
  }

  // Decodes up to `frames` source frames into `scratch`; 0 at the end of the segment or the file.
  int decode(int frames) {
    const int wanted = static_cast<int>(std::min<std::int64_t>(frames, std::max<std::int64_t>(sourceFramesLeft, 0)));
    if (wanted <= 0) return 0;
    scratch.resize(static_cast<std::size_t>(wanted * channels));
    auto read = decoder->read(scratch.data(), wanted);
    if (!read) {
      failed = true;
      return 0;
    }
    sourceFramesLeft -= read.value();
    return read.value();
  }

  // Writes the segment's frames [from, from + count) into `out` (in `channels`); silence where there
  // is no sound.
  void produce(float* out, std::int64_t from, int count) {
    std::fill(out, out + count * channels, 0.0f);
    if (from != nextFrame) reposition(from);
    nextFrame = from + count;
    if (failed) return;
    int written = 0;
    if (!stretched) {
      while (written < count) {
        const int made = decode(count - written);
        if (made <= 0) break;
        std::copy(scratch.begin(), scratch.begin() + made * channels, out + written * channels);
        written += made;
      }
      return;
    }
    while (written < count) {
      written += stretcher->pull(out + written * channels, count - written);
      if (written >= count) break;
      // The stretcher ran out of input; once the source is exhausted it pads with silence.
      const int made = decode(kBlockFrames);
      if (made > 0) {
        stretcher->push(scratch.data(), made);
      } else {
        stretcher->finish();
      }
    }
  }
};

struct AudioMixReader::TrackState {
  const CompositionTrack* track = nullptr;
  // The layout the track is processed in: 6 in a 5.1 mix when one of its sources has that many
  // channels, else 2.
  int channels = kChannelCount;
  const AudioMixInputParameters* parameters = nullptr;
  std::unique_ptr<AudioEffectProcessor> effects;
  std::vector<std::unique_ptr<SegmentStream>> streams;  // one per segment, made at first use
  std::vector<float> buffer;
  std::vector<float> segmentBuffer;
};

AudioMixReader::AudioMixReader(std::shared_ptr<const Composition> composition, std::shared_ptr<const AudioMix> mix,
                               int sampleRate, int channelCount)
    : m_composition(std::move(composition)),
      m_mix(std::move(mix)),
      m_sampleRate(std::max(sampleRate, 1)),
      m_channelCount(channelCount == kSurroundChannelCount ? kSurroundChannelCount : kChannelCount) {
  if (!m_composition) return;
  m_frameCount = std::llround(m_composition->duration().seconds() * m_sampleRate);
  for (const CompositionTrack& track : m_composition->tracks()) {
    if (track.mediaType() != CompositionMediaType::audio) continue;
    auto state = std::make_unique<TrackState>();
    state->track = &track;
    if (m_channelCount == kSurroundChannelCount) {
      const auto& segments = track.segments();
      if (std::any_of(segments.begin(), segments.end(), keepsSurround)) state->channels = kSurroundChannelCount;
    }
    state->parameters = m_mix ? m_mix->parameters(track.trackID()) : nullptr;
    if (state->parameters && state->parameters->audioTap()) {
      state->effects =
          std::make_unique<AudioEffectProcessor>(*state->parameters->audioTap(), state->channels, m_sampleRate);
    }
    state->streams.resize(track.segments().size());
    m_tracks.push_back(std::move(state));
  }
}

AudioMixReader::~AudioMixReader() = default;

void AudioMixReader::seek(std::int64_t frame) {
  m_position = std::max<std::int64_t>(frame, 0);
  for (auto& track : m_tracks) {
    if (track->effects) track->effects->reset();
  }
}

void AudioMixReader::read(float* out, int frameCount) {
  int done = 0;
  while (done < frameCount) {
    const int block = std::min(kBlockFrames, frameCount - done);
    mixBlock(out + static_cast<std::ptrdiff_t>(done) * m_channelCount, block);
    done += block;
  }
}

std::vector<float> AudioMixReader::readAll() {
  seek(0);
  std::vector<float> samples(static_cast<std::size_t>(m_frameCount * m_channelCount));
  std::int64_t done = 0;
  while (done < m_frameCount) {
    const int block = static_cast<int>(std::min<std::int64_t>(kBlockFrames, m_frameCount - done));
    mixBlock(samples.data() + done * m_channelCount, block);
    done += block;
  }
  return samples;
}

void AudioMixReader::mixBlock(float* out, int frameCount) {
  std::fill(out, out + static_cast<std::ptrdiff_t>(frameCount) * m_channelCount, 0.0f);
  const std::int64_t blockStart = m_position;
  const std::int64_t blockEnd = blockStart + frameCount;
  m_position = blockEnd;
  if (blockStart >= m_frameCount) return;

  for (auto& state : m_tracks) {
    const auto& segments = state->track->segments();
    const int trackChannels = state->channels;
    state->buffer.assign(static_cast<std::size_t>(frameCount) * trackChannels, 0.0f);
    bool sounding = false;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const CompositionTrackSegment& segment = segments[i];
      if (segment.isEmpty()) continue;
      const std::int64_t start = std::llround(segment.targetRange.start.seconds() * m_sampleRate);
      const std::int64_t end = std::llround(segment.targetRange.endSeconds() * m_sampleRate);
      const std::int64_t from = std::max(start, blockStart);
      const std::int64_t to = std::min(end, blockEnd);
      if (from >= to) {
        // A segment the playhead has left lets its file go.
        if (end <= blockStart) state->streams[i].reset();
        continue;
      }
      auto& stream = state->streams[i];
      if (!stream) {
        stream = std::make_unique<SegmentStream>();
        stream->segment = &segment;
        stream->sampleRate = m_sampleRate;
        stream->channels =
            trackChannels == kSurroundChannelCount && keepsSurround(segment) ? kSurroundChannelCount : kChannelCount;
        stream->targetStart = start;
        stream->targetEnd = end;
        stream->stretched = std::abs(segment.sourceRange.duration.seconds() - segment.targetRange.duration.seconds()) >
                            kUnstretchedTolerance;
      }
      const int count = static_cast<int>(to - from);
      const int segmentChannels = stream->channels;
      state->segmentBuffer.resize(static_cast<std::size_t>(count) * segmentChannels);
      stream->produce(state->segmentBuffer.data(), from, count);
      float* target = state->buffer.data() + (from - blockStart) * trackChannels;
      if (segmentChannels == trackChannels) {
        std::copy(state->segmentBuffer.begin(), state->segmentBuffer.end(), target);
      } else {
        // A stereo segment on a 5.1 track is the front pair; the other channels stay silent.
        for (int frame = 0; frame < count; ++frame) {
          std::copy_n(state->segmentBuffer.data() + static_cast<std::ptrdiff_t>(frame) * segmentChannels,
                      segmentChannels, target + static_cast<std::ptrdiff_t>(frame) * trackChannels);
        }
      }
      sounding = true;
    }
    // Effects run on silence too, so a reverb rings out after the sound that fed it.
    if (state->effects) {
      state->effects->process(state->buffer.data(), frameCount);
      sounding = true;
    }
    if (!sounding) continue;
    const std::optional<AudioMixInputParameters> ramps =
        state->parameters
            ? std::optional(state->parameters->restrictedTo(static_cast<double>(blockStart) / m_sampleRate,
                                                            static_cast<double>(blockEnd) / m_sampleRate))
            : std::nullopt;
    // A stereo track in a 5.1 mix goes to the front pair, the first two channels of both layouts.
    for (int frame = 0; frame < frameCount; ++frame) {
      const double seconds = static_cast<double>(blockStart + frame) / m_sampleRate;
      const auto volume = static_cast<float>(ramps ? ramps->volumeAt(seconds) : 1.0);
      if (volume == 0.0f) continue;
      const float* in = state->buffer.data() + static_cast<std::ptrdiff_t>(frame) * trackChannels;
      float* mixed = out + static_cast<std::ptrdiff_t>(frame) * m_channelCount;
      for (int channel = 0; channel < trackChannels; ++channel) mixed[channel] += volume * in[channel];
    }
  }
}

}  // namespace vorn
