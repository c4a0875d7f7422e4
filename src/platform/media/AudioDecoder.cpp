#include "platform/media/AudioDecoder.h"

#include "platform/Logging.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace vorn {

namespace {

// How far ahead of the decoded position a seek may lie and still be reached by decoding on.
constexpr double kForwardDecodeSeconds = 0.5;

struct ResamplerFreer {
  void operator()(SwrContext* context) const { swr_free(&context); }
};
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;

MediaError failure(MediaError::Kind kind, const QString& description) {
  logNonFatal(logMedia(), QStringLiteral("Could not decode audio"), description);
  return MediaError{kind, description};
}

// An open's refusal, logged, with the reason it gives a person kept.
MediaError failure(const MediaError& refused) {
  MediaError logged = failure(refused.kind, refused.description);
  logged.reason = refused.reason;
  return logged;
}

}  // namespace

struct AudioDecoder::Decoder {
  QString path;
  MediaStream stream;
  RationalTime duration = RationalTime::invalid();
  Options options;
  // The bytes of a file opened from memory; declared before `format`, which reads them until it closes.
  std::unique_ptr<ffmpeg::MemoryInput> memory;
  ffmpeg::FormatContextPtr format;
  ffmpeg::CodecContextPtr codec;
  int streamIndex = -1;
  AVRational timeBase{1, 1};
  std::int64_t startPts = 0;

  ffmpeg::PacketPtr packet{av_packet_alloc()};
  ffmpeg::FramePtr frame{av_frame_alloc()};
  ResamplerPtr resampler;
  std::vector<float> converted;

  // Converted frames, contiguous from output frame `pendingStart`.
  std::vector<float> pending;
  std::int64_t pendingStart = 0;
  // The output frame the next read starts with.
  std::int64_t target = 0;
  // Whether `pendingStart` is known: false after a seek until the first frame arrives.
  bool positioned = false;
  // The last seek went to the very start, so a first frame after the target cannot be a bad landing.
  bool fromStart = true;
  bool draining = false;
  bool endOfStream = false;

  int channels() const { return options.channelCount; }
  std::int64_t pendingFrames() const { return static_cast<std::int64_t>(pending.size()) / channels(); }

  // Decodes the next frame: 0, AVERROR_EOF at the end of the stream, or an error.
  int receive() {
    return ffmpeg::receiveFrame({format.get(), codec.get(), packet.get(), streamIndex, &draining, path}, frame.get());
  }

  std::optional<MediaError> ensureResampler(const AVFrame* source) {
    if (resampler) return std::nullopt;
    AVChannelLayout inLayout{};
    if (source->ch_layout.nb_channels > 0 && source->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_copy(&inLayout, &source->ch_layout);
    } else {
      av_channel_layout_default(&inLayout, std::max(source->ch_layout.nb_channels, 1));
    }
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, channels());
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &outLayout, AV_SAMPLE_FMT_FLT, options.sampleRate, &inLayout,
                                     static_cast<AVSampleFormat>(source->format), source->sample_rate, 0, nullptr);
    ResamplerPtr made(raw);
    if (status >= 0 && inLayout.nb_channels == 1 && channels() > 1) {
      // FFmpeg's default spreads a mono centre at -3 dB; a mono clip should sound as loud as it is.
      const std::vector<double> matrix(static_cast<std::size_t>(channels()), 1.0);
      status = swr_set_matrix(made.get(), matrix.data(), 1);
    } else if (status >= 0 && inLayout.nb_channels > channels()) {
      // Folding channels down adds the centre and surrounds to the front pair (1 + 2 x 0.707 on each side from
      // 5.1), which FFmpeg leaves unscaled for float output: a loud film took a third of its samples past full
      // scale. The matrix is scaled so that no side's gains add up to more than one, as common tools do.
      status = av_opt_set_double(made.get(), "rematrix_maxval", 1.0, 0);
    }
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (status >= 0) status = swr_init(made.get());
    if (status < 0) {
      return MediaError{MediaError::Kind::decodeFailed,
                        QStringLiteral("cannot convert the audio of %1: %2").arg(path, ffmpeg::errorText(status))};
    }
    resampler = std::move(made);
    return std::nullopt;
  }

  void append(const std::uint8_t** input, int inputCount) {
    const int capacity = swr_get_out_samples(resampler.get(), inputCount);
    if (capacity <= 0) return;
    converted.resize(static_cast<std::size_t>(capacity) * static_cast<std::size_t>(channels()));
    auto* output = reinterpret_cast<std::uint8_t*>(converted.data());
    const int made = swr_convert(resampler.get(), &output, capacity, input, inputCount);
    if (made > 0) {
      pending.insert(pending.end(), converted.begin(),
                     converted.begin() + static_cast<std::ptrdiff_t>(made) * channels());
    }
  }

  // Decodes and converts one more frame into `pending`; false once the stream has ended.
  MediaResult<bool> decodeMore() {
    if (endOfStream) return false;
    const int status = receive();
    if (status == AVERROR_EOF) {
      if (resampler) append(nullptr, 0);
      endOfStream = true;
      return false;
    }
    if (status < 0) {
      return MediaError{MediaError::Kind::decodeFailed,
                        QStringLiteral("decoding %1 failed: %2").arg(path, ffmpeg::errorText(status))};
    }
    if (auto error = ensureResampler(frame.get())) return *error;
    if (!positioned) {
      const std::int64_t pts =
          frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
      pendingStart = pts != AV_NOPTS_VALUE
                         ? std::llround(static_cast<double>(pts - startPts) * av_q2d(timeBase) * options.sampleRate)
                         : target;
      positioned = true;
      pending.clear();
    }
    append(const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
    av_frame_unref(frame.get());
    return true;
  }

  // Drops what lies before `target` and fills a gap before the first decoded sample with silence.
  void alignToTarget() {
    if (!positioned) return;
    if (pendingStart < target) {
      const std::int64_t drop = std::min(target - pendingStart, pendingFrames());
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(drop * channels()));
      pendingStart += drop;
    } else if (pendingStart > target) {
      pending.insert(pending.begin(), static_cast<std::size_t>((pendingStart - target) * channels()), 0.0f);
      pendingStart = target;
    }
  }

  std::optional<MediaError> seekTo(std::int64_t outputFrame) {
    avcodec_flush_buffers(codec.get());
    resampler.reset();
    pending.clear();
    positioned = false;
    draining = false;
    endOfStream = false;
    target = outputFrame;
    const double seconds = static_cast<double>(outputFrame) / options.sampleRate;
    const std::int64_t timestamp = startPts + static_cast<std::int64_t>(std::floor(seconds / av_q2d(timeBase)));
    int status = outputFrame > 0 ? av_seek_frame(format.get(), streamIndex, timestamp, AVSEEK_FLAG_BACKWARD) : -1;
    fromStart = status < 0;
    if (status < 0) status = av_seek_frame(format.get(), streamIndex, startPts, AVSEEK_FLAG_BACKWARD);
    if (status < 0) status = avformat_seek_file(format.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
    if (status < 0) {
      return MediaError{MediaError::Kind::decodeFailed,
                        QStringLiteral("cannot seek in %1: %2").arg(path, ffmpeg::errorText(status))};
    }
    return std::nullopt;
  }
};

AudioDecoder::AudioDecoder(std::unique_ptr<Decoder> decoder) : m_decoder(std::move(decoder)) {}
AudioDecoder::~AudioDecoder() = default;

MediaResult<std::unique_ptr<AudioDecoder>> AudioDecoder::open(const QString& path, const Options& options) {
  if (options.sampleRate <= 0 || options.channelCount <= 0) {
    return failure(MediaError::Kind::decodeFailed,
                   QStringLiteral("no output sample rate or channels for %1").arg(path));
  }
  auto opened = ffmpeg::openInput(path);
  if (!opened) return failure(opened.error());
  auto decoder = std::make_unique<Decoder>();
  decoder->path = path;
  decoder->options = options;
  decoder->format = opened.take();
  return prepare(std::move(decoder));
}

MediaResult<std::unique_ptr<AudioDecoder>> AudioDecoder::openBytes(QByteArray bytes, const Options& options,
                                                                   const QString& name) {
  if (options.sampleRate <= 0 || options.channelCount <= 0) {
    return failure(MediaError::Kind::decodeFailed,
                   QStringLiteral("no output sample rate or channels for %1").arg(name));
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->path = name;
  decoder->options = options;
  decoder->memory = std::make_unique<ffmpeg::MemoryInput>(std::move(bytes));
  auto opened = ffmpeg::openMemoryInput(*decoder->memory, name);
  if (!opened) return failure(opened.error());
  decoder->format = opened.take();
  return prepare(std::move(decoder));
}

MediaResult<std::unique_ptr<AudioDecoder>> AudioDecoder::prepare(std::unique_ptr<Decoder> decoder) {
  const QString& path = decoder->path;
  const Options& options = decoder->options;
  AVFormatContext* format = decoder->format.get();

  int index = options.streamIndex;
  if (index < 0) {
    index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  } else if (index >= static_cast<int>(format->nb_streams) ||
             format->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
    index = -1;
  }
  if (index < 0) {
    return failure(MediaError::Kind::noAudioStream, QStringLiteral("%1 has no such audio stream").arg(path));
  }
  AVStream* stream = format->streams[index];
  // What the header says is checked before a decoder or a resampler is sized from it.
  if (const std::optional<QString> problem = soundFormatProblem(ffmpeg::describeStream(format, stream))) {
    return failure(MediaError::Kind::decodeFailed, QStringLiteral("%1 is not read: %2").arg(path, *problem));
  }
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) {
    return failure(MediaError::Kind::decoderUnavailable,
                   QStringLiteral("no decoder for %1 in %2").arg(avcodec_get_name(stream->codecpar->codec_id), path));
  }
  decoder->codec.reset(avcodec_alloc_context3(codec));
  int status = avcodec_parameters_to_context(decoder->codec.get(), stream->codecpar);
  decoder->codec->pkt_timebase = stream->time_base;
  if (status >= 0) status = avcodec_open2(decoder->codec.get(), codec, nullptr);
  if (status < 0) {
    return failure(MediaError::Kind::decoderUnavailable,
                   QStringLiteral("cannot open the decoder for %1: %2").arg(path, ffmpeg::errorText(status)));
  }

  decoder->streamIndex = index;
  decoder->stream = ffmpeg::describeStream(format, stream);
  decoder->timeBase = stream->time_base;
  decoder->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  decoder->duration = decoder->stream.duration.isValid() ? decoder->stream.duration : ffmpeg::containerDuration(format);
  return std::unique_ptr<AudioDecoder>(new AudioDecoder(std::move(decoder)));
}

const QString& AudioDecoder::path() const { return m_decoder->path; }
const MediaStream& AudioDecoder::stream() const { return m_decoder->stream; }
int AudioDecoder::sampleRate() const { return m_decoder->options.sampleRate; }
int AudioDecoder::channelCount() const { return m_decoder->options.channelCount; }
RationalTime AudioDecoder::duration() const { return m_decoder->duration; }

std::optional<MediaError> AudioDecoder::seek(RationalTime at) {
  Decoder& d = *m_decoder;
  if (!at.isValid() || !std::isfinite(at.seconds()) || at.seconds() < 0) {
    return failure(MediaError::Kind::invalidTime, QStringLiteral("cannot seek %1 to an invalid time").arg(d.path));
  }
  const std::int64_t outputFrame = std::llround(at.seconds() * d.options.sampleRate);
  const auto forwardWindow = static_cast<std::int64_t>(kForwardDecodeSeconds * d.options.sampleRate);
  const bool reachable =
      d.positioned ? outputFrame >= d.pendingStart && outputFrame <= d.pendingStart + d.pendingFrames() + forwardWindow
                   : outputFrame >= d.target && outputFrame <= d.target + forwardWindow;
  if (reachable) {
    d.target = outputFrame;
    return std::nullopt;
  }
  if (auto error = d.seekTo(outputFrame)) return failure(error->kind, error->description);
  return std::nullopt;
}

MediaResult<int> AudioDecoder::read(float* out, int frameCount) {
  Decoder& d = *m_decoder;
  if (frameCount <= 0) return 0;
  while (true) {
    d.alignToTarget();
    if (d.positioned && d.pendingFrames() >= frameCount) break;
    const std::int64_t before = d.positioned ? d.pendingStart : -1;
    auto more = d.decodeMore();
    if (!more) return failure(more.error().kind, more.error().description);
    if (d.positioned && before < 0 && !d.fromStart && d.pendingStart > d.target + 1) {
      // The seek landed after the requested sample (a sparse index): start over from the beginning,
      // which always reaches it.
      const std::int64_t wanted = d.target;
      if (auto error = d.seekTo(0)) return failure(error->kind, error->description);
      d.target = wanted;
      d.fromStart = true;
      continue;
    }
    if (!more.value()) {
      d.alignToTarget();
      break;
    }
  }
  const auto available = static_cast<int>(std::min<std::int64_t>(d.positioned ? d.pendingFrames() : 0, frameCount));
  if (available > 0) {
    std::copy(d.pending.begin(), d.pending.begin() + static_cast<std::ptrdiff_t>(available) * d.channels(), out);
    d.pending.erase(d.pending.begin(), d.pending.begin() + static_cast<std::ptrdiff_t>(available) * d.channels());
    d.pendingStart += available;
  }
  d.target += available;
  return available;
}

}  // namespace vorn
