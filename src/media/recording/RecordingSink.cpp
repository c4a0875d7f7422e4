/*
 * Turns incoming audio buffers into an AAC file through FFmpeg. create() sets up the container and
 * encoder, then makes the file; write() passes a buffer straight to a sample queue or through a
 * resampler first, and full encoder frames leave the queue as packets for the container. close()
 * pushes out what each stage still holds, in that same order, and destroys the writer. One mutex
 * covers the writer, the frame count, the levels and the first failure, so a close waits for a
 * buffer in progress and later buffers find no writer.
 */
#include "media/recording/RecordingSink.h"

#include "media/recording/AudioRecordingEngine.h"
#include "platform/media/FfmpegSupport.h"

#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace vorn {

namespace {

// avformat_free_context() leaves the I/O handle open, so it is closed first. No trailer is written
// here; close() does that beforehand for a finished take.
struct RecordingOutputCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct RecordingFifoFreer {
  void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct RecordingConverterFreer {
  void operator()(SwrContext* context) const { swr_free(&context); }
};

AudioError ffmpegAudioError(int code, const QString& what) {
  return AudioError{QStringLiteral("ffmpeg"), code, QStringLiteral("%1: %2").arg(what, ffmpeg::errorText(code))};
}

RecordingError creationFailure(AudioError error) {
  return RecordingError{RecordingError::Kind::fileCreationFailed, std::move(error)};
}

}  // namespace

// The FFmpeg state of one open file. It has no lock of its own: once the sink exists, these
// methods run with the sink's mutex held.
struct RecordingSink::Writer {
  QString path;
  std::unique_ptr<AVFormatContext, RecordingOutputCloser> format;
  ffmpeg::CodecContextPtr encoder;
  // Owned by `format` and freed with it.
  AVStream* stream = nullptr;
  std::unique_ptr<AVAudioFifo, RecordingFifoFreer> fifo;
  ffmpeg::FramePtr frame;
  ffmpeg::PacketPtr packet;
  std::unique_ptr<SwrContext, RecordingConverterFreer> converter;
  // Set and cleared together with `converter`, so it names the format that converter accepts.
  std::optional<PcmAudioFormat> converterInput;
  std::vector<float> converted;
  // Counted in samples, because the encoder's time base is one sample: frames of 1024 get 0, 1024,
  // 2048.
  std::int64_t nextPts = 0;
  WriteFault writeFault;

  // Sends one frame (none flushes) and writes every packet the encoder has ready.
  std::optional<AudioError> encode(const AVFrame* input) {
    int status = avcodec_send_frame(encoder.get(), input);
    if (status < 0) return ffmpegAudioError(status, QStringLiteral("the AAC encoder refused audio"));
    for (;;) {
      status = avcodec_receive_packet(encoder.get(), packet.get());
      // EAGAIN means the encoder wants more input before the next packet, EOF that a flush has
      // given everything. Both are the normal end of this loop.
      if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return std::nullopt;
      if (status < 0) return ffmpegAudioError(status, QStringLiteral("the AAC encoder failed"));
      // The muxer may choose another time base for the stream when the header is written, so
      // encoder timestamps cannot be used unscaled.
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (writeFault) {
        if (auto fault = writeFault()) {
          // The packet has not been handed to the muxer yet, so its data is released here.
          // av_interleaved_write_frame() below takes over the reference itself, even when it
          // fails.
          av_packet_unref(packet.get());
          return fault;
        }
      }
      status = av_interleaved_write_frame(format.get(), packet.get());
      if (status < 0) return ffmpegAudioError(status, QStringLiteral("writing %1 failed").arg(path));
    }
  }

  // Encodes whole encoder frames from the queue, and with `all` the short rest as a last frame.
  std::optional<AudioError> encodeQueued(bool all) {
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    for (;;) {
      const int queued = av_audio_fifo_size(fifo.get());
      // With a frame size of 1024 and 2500 samples queued, two frames go out and 452 samples wait
      // for the next buffer; with `all` they follow as a short frame. The encoder accepts a short
      // frame only as its last, so `all` belongs to closing.
      if (queued == 0 || (queued < frameSize && !all)) return std::nullopt;
      const int take = std::min(queued, frameSize);
      // The encoder may still hold a reference to the samples sent before; this gives the frame a
      // buffer of its own before they are overwritten.
      int status = av_frame_make_writable(frame.get());
      if (status < 0) return ffmpegAudioError(status, QStringLiteral("no encoder frame"));
      frame->nb_samples = take;
      if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), take) != take) {
        return ffmpegAudioError(AVERROR(EIO), QStringLiteral("the sample queue lost audio"));
      }
      frame->pts = nextPts;
      nextPts += take;
      if (auto failure = encode(frame.get())) return failure;
    }
  }

  // Takes mono float at the file's rate. The queue grows when needed, and on success less than one
  // encoder frame stays in it. The const_cast is for FFmpeg's signature; the samples are only
  // read.
  std::optional<AudioError> queue(const float* samples, std::int64_t frames) {
    void* planes[1] = {const_cast<float*>(samples)};
    if (av_audio_fifo_write(fifo.get(), planes, static_cast<int>(frames)) != frames) {
      return ffmpegAudioError(AVERROR(ENOMEM), QStringLiteral("the sample queue is full"));
    }
    return encodeQueued(false);
  }

  // What the converter still holds from earlier buffers: their last few milliseconds.
  std::optional<AudioError> drainConverter(std::int64_t& framesWritten) {
    if (!converter) return std::nullopt;
    // An upper bound on the output, not an exact count, so the frames really produced are taken
    // from swr_convert().
    const int pending = swr_get_out_samples(converter.get(), 0);
    if (pending > 0) {
      std::vector<float> tail(static_cast<std::size_t>(pending) + kMarginFrames());
      std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(tail.data())};
      // Null input tells the resampler to flush its delayed samples.
      const int produced = swr_convert(converter.get(), out, static_cast<int>(tail.size()), nullptr, 0);
      if (produced < 0) return converterStopped(produced);
      if (produced > 0) {
        if (auto failure = queue(tail.data(), produced)) return failure;
        framesWritten += produced;
      }
    }
    // A flushed converter is not fed again; the next buffer that needs conversion gets a new one.
    converter.reset();
    converterInput.reset();
    return std::nullopt;
  }

  static std::size_t kMarginFrames() { return static_cast<std::size_t>(AudioRecordingEngine::kConversionMarginFrames); }

  static AudioError converterStopped(int status) {
    return AudioError{QString::fromLatin1(RecordingError::kDomain), RecordingError::kConverterStoppedCode,
                      QStringLiteral("the converter stopped: %1").arg(ffmpeg::errorText(status))};
  }

  std::optional<AudioError> makeConverter(const PcmAudioFormat& input) {
    const auto noConverter = [&] {
      return AudioError{QString::fromLatin1(RecordingError::kDomain), RecordingError::kNoConverterCode,
                        QStringLiteral("No converter from %1 to %2")
                            .arg(input.description(), RecordingSink::processingFormat().description())};
    };
    const double rate = input.sampleRate;
    // The resampler takes whole-number rates: 44100.0 passes, 44100.5 is refused rather than
    // rounded, which would slowly shift the pitch and length.
    if (!input.isValid() || rate != std::floor(rate) || rate > INT_MAX || input.channelCount > 64) {
      return noConverter();
    }
    AVChannelLayout inputLayout{};
    av_channel_layout_default(&inputLayout, input.channelCount);
    AVChannelLayout outputLayout = AV_CHANNEL_LAYOUT_MONO;
    SwrContext* raw = nullptr;
    int status = swr_alloc_set_opts2(&raw, &outputLayout, AV_SAMPLE_FMT_FLTP,
                                     static_cast<int>(AudioRecordingEngine::kSampleRate), &inputLayout,
                                     AV_SAMPLE_FMT_FLTP, static_cast<int>(rate), 0, nullptr);
    av_channel_layout_uninit(&inputLayout);
    std::unique_ptr<SwrContext, RecordingConverterFreer> made(raw);
    if (status < 0 || !made || swr_init(made.get()) < 0) return noConverter();
    // Replaced only after a successful init, so write() never meets a half-configured converter.
    converter = std::move(made);
    converterInput = input;
    return std::nullopt;
  }
};

PcmAudioFormat RecordingSink::processingFormat() {
  return PcmAudioFormat{AudioRecordingEngine::kSampleRate, AudioRecordingEngine::kChannelCount};
}

RecordingResult<std::shared_ptr<RecordingSink>> RecordingSink::create(const QString& path, WriteFault writeFault) {
  ffmpeg::routeLibraryLogging();
  auto writer = std::make_unique<Writer>();
  writer->path = path;
  writer->writeFault = std::move(writeFault);
  const QByteArray encodedPath = QFile::encodeName(path);

  AVFormatContext* rawFormat = nullptr;
  // No format is named, so FFmpeg picks the container from the path's extension.
  int status = avformat_alloc_output_context2(&rawFormat, nullptr, nullptr, encodedPath.constData());
  if (status < 0 || !rawFormat) {
    return creationFailure(ffmpegAudioError(status < 0 ? status : AVERROR_MUXER_NOT_FOUND,
                                            QStringLiteral("no audio container for %1").arg(path)));
  }
  writer->format.reset(rawFormat);

  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (!codec) return creationFailure(ffmpegAudioError(AVERROR_ENCODER_NOT_FOUND, QStringLiteral("no AAC encoder")));
  writer->encoder.reset(avcodec_alloc_context3(codec));
  if (!writer->encoder) return creationFailure(ffmpegAudioError(AVERROR(ENOMEM), QStringLiteral("no AAC encoder")));
  AVCodecContext* encoder = writer->encoder.get();
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = static_cast<int>(AudioRecordingEngine::kSampleRate);
  encoder->ch_layout = AV_CHANNEL_LAYOUT_MONO;
  encoder->bit_rate = AudioRecordingEngine::kBitRate;
  encoder->time_base = AVRational{1, encoder->sample_rate};
  // Some containers keep the codec setup in their header instead of in the packets. The encoder
  // has to know this before it is opened.
  if (writer->format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(encoder, codec, nullptr);
  if (status < 0) return creationFailure(ffmpegAudioError(status, QStringLiteral("cannot start the AAC encoder")));

  writer->stream = avformat_new_stream(writer->format.get(), nullptr);
  if (!writer->stream) {
    return creationFailure(ffmpegAudioError(AVERROR(ENOMEM), QStringLiteral("cannot add an audio track")));
  }
  // Copied after avcodec_open2(), because opening fills in the codec setup data that the header
  // needs.
  avcodec_parameters_from_context(writer->stream->codecpar, encoder);
  writer->stream->time_base = encoder->time_base;

  // Room for two frames to start with, not a limit.
  writer->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 1, 2 * std::max(encoder->frame_size, 1024)));
  writer->frame.reset(av_frame_alloc());
  writer->packet.reset(av_packet_alloc());
  if (!writer->fifo || !writer->frame || !writer->packet) {
    return creationFailure(ffmpegAudioError(AVERROR(ENOMEM), QStringLiteral("cannot set up the encoder's buffers")));
  }
  // Format, layout and sample count must be set before av_frame_get_buffer(), which sizes the
  // buffer from them. It is made for a full frame; encodeQueued() sets the count actually used.
  writer->frame->format = AV_SAMPLE_FMT_FLTP;
  writer->frame->sample_rate = encoder->sample_rate;
  av_channel_layout_copy(&writer->frame->ch_layout, &encoder->ch_layout);
  writer->frame->nb_samples = encoder->frame_size > 0 ? encoder->frame_size : 1024;
  status = av_frame_get_buffer(writer->frame.get(), 0);
  if (status < 0)
    return creationFailure(ffmpegAudioError(status, QStringLiteral("cannot set up the encoder's buffers")));

  // Made here, exclusively, so an earlier take of the same name is never replaced; FFmpeg then writes into it.
  QFile file(path);
  // Failures before this point leave nothing on disk. A failure here removes nothing either, as
  // the file at this path may be an earlier take.
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    return creationFailure(AudioError{QStringLiteral("QFile"), static_cast<int>(file.error()),
                                      QStringLiteral("cannot create %1: %2").arg(path, file.errorString())});
  }
  file.close();
  // The "file:" prefix keeps FFmpeg from reading a path with a colon in it as a protocol name.
  status = avio_open(&writer->format->pb, (QByteArrayLiteral("file:") + encodedPath).constData(), AVIO_FLAG_WRITE);
  if (status >= 0) status = avformat_write_header(writer->format.get(), nullptr);
  if (status < 0) {
    // The handle is closed before the removal, since some systems refuse to delete an open file.
    // Deleting is right here because this call created the file.
    writer->format.reset();
    QFile::remove(path);
    return creationFailure(ffmpegAudioError(status, QStringLiteral("cannot start writing %1").arg(path)));
  }
  return std::shared_ptr<RecordingSink>(new RecordingSink(std::move(writer)));
}

RecordingSink::RecordingSink(std::unique_ptr<Writer> writer) : m_writer(std::move(writer)) {}

// Defined here, where Writer is a complete type. A sink destroyed without close() still closes its
// file, but without a trailer.
RecordingSink::~RecordingSink() = default;

void RecordingSink::write(const PcmAudioBuffer& buffer) {
  std::lock_guard lock(m_mutex);
  if (!m_writer || m_failure) return;
  const std::int64_t frames = buffer.frameLength();
  if (frames <= 0) return;
  // Measured on the source's own buffer, before conversion. After a failure the levels keep their
  // last value until close() resets them.
  m_levels = AudioInputLevels::measure(buffer);
  Writer& writer = *m_writer;

  if (buffer.format() == processingFormat()) {
    // The converter of an earlier format still holds the end of that audio; it goes first.
    if (auto failure = writer.drainConverter(m_framesWritten)) {
      m_failure = failure;
      return;
    }
    if (auto failure = writer.queue(buffer.channel(0), frames)) {
      m_failure = failure;
      return;
    }
    m_framesWritten += frames;
    return;
  }

  // On a change of input format the old converter's tail is written before the new one is made,
  // which keeps the audio in order.
  if (!writer.converter || writer.converterInput != buffer.format()) {
    if (auto failure = writer.drainConverter(m_framesWritten)) {
      m_failure = failure;
      return;
    }
    if (auto failure = writer.makeConverter(buffer.format())) {
      m_failure = failure;
      return;
    }
  }

  const std::int64_t capacity = AudioRecordingEngine::conversionCapacity(buffer.format().sampleRate, frames);
  const auto outputUnavailable = [&] {
    return ffmpegAudioError(AVERROR(ENOMEM), QStringLiteral("no output buffer of %1 frames").arg(capacity));
  };
  // swr_convert() counts frames in int, so larger values are turned away before the casts below.
  if (capacity <= 0 || capacity > INT_MAX || frames > INT_MAX) {
    m_failure = outputUnavailable();
    return;
  }
  try {
    // The buffer only grows and is reused, so steady input stops allocating here. Running out of
    // memory becomes the take's failure instead of an exception in the delivery thread.
    if (writer.converted.size() < static_cast<std::size_t>(capacity)) writer.converted.resize(capacity);
  } catch (const std::bad_alloc&) {
    m_failure = outputUnavailable();
    return;
  }
  std::vector<const std::uint8_t*> planes(static_cast<std::size_t>(buffer.channelCount()));
  for (int channel = 0; channel < buffer.channelCount(); ++channel) {
    planes[channel] = reinterpret_cast<const std::uint8_t*>(buffer.channel(channel));
  }
  std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(writer.converted.data())};
  const int produced =
      swr_convert(writer.converter.get(), out, static_cast<int>(capacity), planes.data(), static_cast<int>(frames));
  if (produced < 0) {
    m_failure = Writer::converterStopped(produced);
    return;
  }
  // Not an error: the resampler may keep a small buffer whole until more input or the final drain
  // brings it out.
  if (produced == 0) return;
  if (auto failure = writer.queue(writer.converted.data(), produced)) {
    m_failure = failure;
    return;
  }
  // Counts frames at the file's rate, not the source's: 4410 frames at 44.1 kHz come to about 4800
  // in the long run.
  m_framesWritten += produced;
}

RecordingSink::Closing RecordingSink::close(bool finalise) {
  std::lock_guard lock(m_mutex);
  if (m_writer) {
    Writer& writer = *m_writer;
    if (finalise && !m_failure) {
      // Each step feeds the next: the converter's tail enters the queue, the queue's rest enters
      // the encoder, the encoder's last packets enter the container, and the trailer ends it. The
      // first failure skips the remaining steps.
      m_failure = writer.drainConverter(m_framesWritten);
      if (!m_failure) m_failure = writer.encodeQueued(true);
      // A null frame puts the encoder into its end state, after which it takes no more audio.
      if (!m_failure) m_failure = writer.encode(nullptr);
      if (!m_failure) {
        const int status = av_write_trailer(writer.format.get());
        if (status < 0) m_failure = ffmpegAudioError(status, QStringLiteral("cannot finish %1").arg(writer.path));
      }
    }
    // Destroying the writer closes the file but does not delete it, whether the take was finished,
    // failed or cancelled. A second close() skips all this and reports the same count and failure.
    m_writer.reset();
  }
  m_levels = AudioInputLevels::zero();
  return Closing{m_framesWritten, m_failure};
}

AudioInputLevels RecordingSink::levels() const {
  std::lock_guard lock(m_mutex);
  return m_levels;
}

std::int64_t RecordingSink::framesWritten() const {
  std::lock_guard lock(m_mutex);
  return m_framesWritten;
}

// Empty while buffers arrive in the file's own format, before the first conversion and after
// close().
std::optional<PcmAudioFormat> RecordingSink::converterInputFormat() const {
  std::lock_guard lock(m_mutex);
  if (!m_writer) return std::nullopt;
  return m_writer->converterInput;
}

}  // namespace vorn
