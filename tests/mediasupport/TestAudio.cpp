/*
 * Writes float samples to an audio file through libavformat alone, with no encoder. The stream is
 * described first, then the file is opened and the header written, then the samples go out in
 * packets, and the trailer completes the file. Failures return a message early, and the smart
 * pointers release what was allocated up to then.
 */
#include "mediasupport/TestAudio.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace vorn::test {

QString writeTestAudio(const QString& path, const std::vector<float>& interleaved, int channelCount, int sampleRate) {
  if (channelCount < 1 || sampleRate < 1) return QStringLiteral("no channels or no sample rate");
  av_log_set_level(AV_LOG_ERROR);
  AVFormatContext* raw = nullptr;
  const QByteArray encodedPath = path.toUtf8();
  if (avformat_alloc_output_context2(&raw, nullptr, nullptr, encodedPath.constData()) < 0) {
    return QStringLiteral("no container for %1").arg(path);
  }
  // Runs on early returns too, when the file may not be open yet and pb is still null. The file is
  // closed first because freeing the context does not close it.
  const auto closeFormat = [](AVFormatContext* format) {
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  };
  std::unique_ptr<AVFormatContext, decltype(closeFormat)> format(raw, closeFormat);

  // Raw float PCM needs no encoder: each packet is the samples themselves.
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  stream->codecpar->codec_id = AV_CODEC_ID_PCM_F32LE;
  stream->codecpar->sample_rate = sampleRate;
  stream->codecpar->format = AV_SAMPLE_FMT_FLT;
  av_channel_layout_default(&stream->codecpar->ch_layout, channelCount);
  stream->codecpar->bits_per_coded_sample = 32;
  // Bytes of one sample across the channels: 8 for stereo.
  stream->codecpar->block_align = 4 * channelCount;
  stream->time_base = AVRational{1, sampleRate};
  if (avio_open(&format->pb, encodedPath.constData(), AVIO_FLAG_WRITE) < 0) {
    return QStringLiteral("cannot create %1").arg(path);
  }
  if (avformat_write_header(format.get(), nullptr) < 0)
    return QStringLiteral("cannot write the header of %1").arg(path);

  const auto freePacket = [](AVPacket* packet) { av_packet_free(&packet); };
  std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
  // Whole frames only: 7 floats in two channels make 3 frames, and the last float is dropped.
  const auto frames = static_cast<std::int64_t>(interleaved.size()) / channelCount;
  constexpr std::int64_t kPacketFrames = 4096;
  for (std::int64_t start = 0; start < frames; start += kPacketFrames) {
    // The last packet is shorter: 10000 frames go out as 4096, 4096 and 1808.
    const std::int64_t count = std::min(kPacketFrames, frames - start);
    const auto bytes = static_cast<int>(count * channelCount * 4);
    // A new buffer is needed per round, since av_interleaved_write_frame takes over the packet's
    // reference and leaves it blank.
    if (av_new_packet(packet.get(), bytes) < 0) return QStringLiteral("out of memory");
    std::memcpy(packet->data, interleaved.data() + start * channelCount, static_cast<std::size_t>(bytes));
    packet->pts = packet->dts = start;
    packet->duration = count;
    packet->stream_index = stream->index;
    // Timestamps are counted in samples, but writing the header may have changed the stream's time
    // base.
    av_packet_rescale_ts(packet.get(), AVRational{1, sampleRate}, stream->time_base);
    if (av_interleaved_write_frame(format.get(), packet.get()) < 0)
      return QStringLiteral("writing %1 failed").arg(path);
  }
  if (av_write_trailer(format.get()) < 0) return QStringLiteral("cannot finish %1").arg(path);
  return QString();
}

}  // namespace vorn::test
