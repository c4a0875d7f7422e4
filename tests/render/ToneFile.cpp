/*
 * Encodes sine tones to audio files with FFmpeg, and measures level, tone amplitude and frequency
 * in interleaved float samples. writeToneFile opens the encoder before it copies the stream
 * parameters and writes the header, then alternates between sending frames and draining packets,
 * and ends with a flush and the trailer. Cleanup owns the FFmpeg objects, so an early return frees
 * whatever exists by then. The measuring functions keep no state and cut their window to the
 * samples present.
 */
#include "ToneFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <QFile>

#include <cmath>
#include <memory>
#include <numbers>

namespace vorn::test {

namespace {

QString errorText(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

// The pointers start as null and the FFmpeg free functions accept that, so the destructor works
// after a failure at any step.
struct Cleanup {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  ~Cleanup() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      // The file was opened separately with avio_open, and freeing the format context does not
      // close it, so it must be closed while pb can still be reached.
      if (format->pb) avio_closep(&format->pb);
      avformat_free_context(format);
    }
  }
};

// Writes the packets that are ready. EAGAIN means the encoder wants more input and EOF that it is
// fully flushed; both are normal ends and give 0, while a negative result is a real error.
int drain(Cleanup& c, AVStream* stream) {
  while (true) {
    int status = avcodec_receive_packet(c.codec, c.packet);
    if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return 0;
    if (status < 0) return status;
    // The encoder counts in samples, but writing the header may have changed the stream's time
    // base, so timestamps are converted packet by packet.
    av_packet_rescale_ts(c.packet, c.codec->time_base, stream->time_base);
    c.packet->stream_index = stream->index;
    // This call takes over the packet's data and leaves the packet blank, ready for the next
    // receive.
    status = av_interleaved_write_frame(c.format, c.packet);
    if (status < 0) return status;
  }
}

}  // namespace

QString writeToneFile(const QString& path, const ToneSpec& desc) {
  Cleanup c;
  const QByteArray name = QFile::encodeName(path);
  int status = avformat_alloc_output_context2(&c.format, nullptr, nullptr, name.constData());
  if (status < 0) return QStringLiteral("no muxer for %1: %2").arg(path, errorText(status));
  // The muxer is chosen from the file name and the codec from this ending, so the two must fit
  // together. The match is case-sensitive, and other endings get 16-bit PCM.
  const bool flac = path.endsWith(QLatin1String(".flac"));
  const AVCodec* codec = avcodec_find_encoder(flac ? AV_CODEC_ID_FLAC : AV_CODEC_ID_PCM_S16LE);
  if (!codec) return QStringLiteral("no encoder");
  AVStream* stream = avformat_new_stream(c.format, nullptr);
  c.codec = avcodec_alloc_context3(codec);
  c.codec->sample_fmt = flac ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S16;
  c.codec->sample_rate = desc.sampleRate;
  av_channel_layout_default(&c.codec->ch_layout, desc.channels);
  c.codec->time_base = AVRational{1, desc.sampleRate};
  // This flag has to be set before avcodec_open2, as the encoder decides there where its headers
  // go.
  if (c.format->oformat->flags & AVFMT_GLOBALHEADER) c.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  status = avcodec_open2(c.codec, codec, nullptr);
  if (status < 0) return QStringLiteral("cannot open encoder: %1").arg(errorText(status));
  // Copied after opening, because the encoder fills in its extra data then and the header needs
  // it.
  avcodec_parameters_from_context(stream->codecpar, c.codec);
  stream->time_base = c.codec->time_base;
  status = avio_open(&c.format->pb, name.constData(), AVIO_FLAG_WRITE);
  if (status < 0) return QStringLiteral("cannot write %1: %2").arg(path, errorText(status));
  status = avformat_write_header(c.format, nullptr);
  if (status < 0) return QStringLiteral("cannot write header: %1").arg(errorText(status));

  c.frame = av_frame_alloc();
  c.packet = av_packet_alloc();
  // PCM encoders report a frame size of 0 and take any length, so 1024 is used. One second at
  // 16000 Hz is then 15 chunks of 1024 and a last one of 640.
  const int chunk = c.codec->frame_size > 0 ? c.codec->frame_size : 1024;
  const auto total = static_cast<long>(std::lround(desc.seconds * desc.sampleRate));
  for (long done = 0; done < total; done += chunk) {
    const int count = static_cast<int>(std::min<long>(chunk, total - done));
    // Unreferencing resets the frame's fields, so length, format and layout are set again before
    // av_frame_get_buffer reads them. A new buffer also leaves data the encoder may still hold
    // untouched.
    av_frame_unref(c.frame);
    c.frame->nb_samples = count;
    c.frame->format = c.codec->sample_fmt;
    c.frame->sample_rate = desc.sampleRate;
    av_channel_layout_copy(&c.frame->ch_layout, &c.codec->ch_layout);
    status = av_frame_get_buffer(c.frame, 0);
    if (status < 0) return QStringLiteral("no frame buffer");
    auto* samples = reinterpret_cast<std::int16_t*>(c.frame->data[0]);
    // A list of any other length is ignored, and all channels get desc.frequency.
    const bool perChannel = static_cast<int>(desc.channelFrequencies.size()) == desc.channels;
    for (int i = 0; i < count; ++i) {
      // Time is counted from the start of the file, not of the chunk, so the wave runs on without
      // a jump between chunks.
      const double t = static_cast<double>(done + i) / desc.sampleRate;
      for (int channel = 0; channel < desc.channels; ++channel) {
        const double frequency =
            perChannel ? desc.channelFrequencies[static_cast<std::size_t>(channel)] : desc.frequency;
        // Amplitude must not exceed 1, or the value leaves the 16-bit range; 0.5 peaks at about
        // 16384.
        samples[i * desc.channels + channel] = static_cast<std::int16_t>(
            std::lround(32767 * desc.amplitude * std::sin(2 * std::numbers::pi * frequency * t)));
      }
    }
    // One unit of the encoder's time base is one sample, so the count of samples already sent is
    // the timestamp.
    c.frame->pts = done;
    status = avcodec_send_frame(c.codec, c.frame);
    if (status < 0) return QStringLiteral("encoding failed: %1").arg(errorText(status));
    if ((status = drain(c, stream)) < 0) return QStringLiteral("writing failed: %1").arg(errorText(status));
  }
  // A null frame tells the encoder that input has ended, and the drain after it collects what was
  // held back.
  avcodec_send_frame(c.codec, nullptr);
  if ((status = drain(c, stream)) < 0) return QStringLiteral("writing failed: %1").arg(errorText(status));
  status = av_write_trailer(c.format);
  if (status < 0) return QStringLiteral("cannot finish: %1").arg(errorText(status));
  return QString();
}

double rms(const std::vector<float>& stereo, int channel, long from, long to) {
  double sum = 0;
  long count = 0;
  // A negative start is raised to 0, and a frame counts only when both its samples exist. An empty
  // window gives 0.
  for (long frame = std::max(from, 0L); frame < to && 2 * frame + 1 < static_cast<long>(stereo.size()); ++frame) {
    const double x = stereo[static_cast<std::size_t>(2 * frame + channel)];
    sum += x * x;
    ++count;
  }
  // For a sine over whole periods this is the amplitude divided by √2, so 0.5 gives about 0.354.
  return count > 0 ? std::sqrt(sum / count) : 0;
}

double toneAmplitude(const std::vector<float>& stereo, int channel, long from, long to, double frequency,
                     int sampleRate) {
  return toneAmplitude(stereo, 2, channel, from, to, frequency, sampleRate);
}

// Correlates the channel with a cosine and a sine; hypot joins the two sums, so the tone's phase
// does not matter. A sine times itself averages one half, hence the factor 2: amplitude 0.5 sums
// to 0.25 × count, and doubling and dividing gives 0.5 back. channelCount must not be 0.
double toneAmplitude(const std::vector<float>& interleaved, int channelCount, int channel, long from, long to,
                     double frequency, int sampleRate) {
  double re = 0;
  double im = 0;
  long count = 0;
  const long frames = static_cast<long>(interleaved.size()) / channelCount;
  for (long frame = std::max(from, 0L); frame < to && frame < frames; ++frame) {
    const double x = interleaved[static_cast<std::size_t>(channelCount * frame + channel)];
    const double phase = 2 * std::numbers::pi * frequency * frame / sampleRate;
    re += x * std::cos(phase);
    im += x * std::sin(phase);
    ++count;
  }
  return count > 0 ? 2 * std::hypot(re, im) / count : 0;
}

// Only upward crossings count, one per period of a plain tone, and n of them enclose n - 1
// periods. Crossings at frames 100, 200 and 300 at 16000 Hz give 2 × 16000 / 200 = 160 Hz. Fewer
// than two give 0, which also avoids dividing by a zero distance.
double zeroCrossingFrequency(const std::vector<float>& stereo, int channel, long from, long to, int sampleRate) {
  long crossings = 0;
  long first = -1;
  long last = -1;
  // The loop starts one frame late because it looks back at the frame before, which must lie in
  // the window too.
  for (long frame = std::max(from, 0L) + 1; frame < to && 2 * frame + 1 < static_cast<long>(stereo.size()); ++frame) {
    const float a = stereo[static_cast<std::size_t>(2 * (frame - 1) + channel)];
    const float b = stereo[static_cast<std::size_t>(2 * frame + channel)];
    // A sample of exactly 0 between a negative and a positive one is counted once, on arrival at
    // 0.
    if (a < 0 && b >= 0) {
      if (first < 0) first = frame;
      last = frame;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return static_cast<double>(crossings - 1) * sampleRate / static_cast<double>(last - first);
}

}  // namespace vorn::test
