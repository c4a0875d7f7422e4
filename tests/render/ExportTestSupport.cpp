/*
 * Reads finished media files back so that export tests can judge what was really written. The
 * functions built on FFmpeg open the file, choose the best stream, feed its packets to a decoder
 * and then drain it, and each releases all it opened before it returns. Samples from decodeAudio()
 * go on to integratedLoudness() and truePeakDB(). A file that cannot be opened gives an empty,
 * default or -1 result and no exception, so callers have to check for that value.
 */
#include "ExportTestSupport.h"

#include "platform/media/VideoFrameReader.h"

#include <QFile>

#include <ebur128.h>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace vorn::test {

// Returns interleaved float samples at the file's own rate and channel layout. A file without an
// audio stream gives the same untouched result as one that does not open.
DecodedAudio decodeAudio(const QString& path) {
  DecodedAudio result;
  // Must start as null: avformat_open_input then allocates the context itself, and frees it again
  // if opening fails.
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return result;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (index < 0) {
    avformat_close_input(&format);
    return result;
  }
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
  avcodec_open2(decoder, codec, nullptr);
  result.sampleRate = decoder->sample_rate;
  result.channels = decoder->ch_layout.nb_channels;
  SwrContext* resampler = nullptr;
  // Rate and layout are equal on both sides, so only the sample format changes. Each input sample
  // therefore gives one output sample, which is why the buffer can be sized from nb_samples and
  // the resampler needs no final flush.
  swr_alloc_set_opts2(&resampler, &decoder->ch_layout, AV_SAMPLE_FMT_FLT, decoder->sample_rate, &decoder->ch_layout,
                      decoder->sample_fmt, decoder->sample_rate, 0, nullptr);
  swr_init(resampler);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // One packet may yield no frame or several, so this keeps taking them until the decoder asks for
  // more input or reports its end.
  const auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      const std::size_t at = result.samples.size();
      result.samples.resize(at + static_cast<std::size_t>(frame->nb_samples) * result.channels);
      // The pointer is taken after the resize, since growing the vector may move its storage.
      // Interleaved output needs one plane: a stereo frame of 1024 samples appends 2048 floats
      // from position `at`.
      std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(result.samples.data() + at)};
      swr_convert(resampler, out, frame->nb_samples, const_cast<const std::uint8_t**>(frame->extended_data),
                  frame->nb_samples);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) receive();
    // Runs for packets of other streams too, because av_read_frame hands over a reference that
    // must be dropped each time.
    av_packet_unref(packet);
  }
  // A null packet tells the decoder that the input has ended; without it the frames it still holds
  // back would be missing from the tail.
  avcodec_send_packet(decoder, nullptr);
  receive();
  av_frame_free(&frame);
  av_packet_free(&packet);
  swr_free(&resampler);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  return result;
}

double integratedLoudness(const DecodedAudio& audio) {
  ebur128_state* state = ebur128_init(audio.channels, audio.sampleRate, EBUR128_MODE_I);
  // The library counts frames and not single values: 96000 stereo floats are 48000 frames. The
  // audio must therefore have at least one channel.
  ebur128_add_frames_float(state, audio.samples.data(), audio.samples.size() / audio.channels);
  double loudness = 0;
  ebur128_loudness_global(state, &loudness);
  ebur128_destroy(&state);
  return loudness;
}

double truePeakDB(const DecodedAudio& audio) {
  // The peak query below works only on a state created with this mode.
  ebur128_state* state = ebur128_init(audio.channels, audio.sampleRate, EBUR128_MODE_TRUE_PEAK);
  ebur128_add_frames_float(state, audio.samples.data(), audio.samples.size() / audio.channels);
  double peak = 0;
  for (int channel = 0; channel < audio.channels; ++channel) {
    double channelPeak = 0;
    ebur128_true_peak(state, static_cast<unsigned>(channel), &channelPeak);
    // The loudest channel decides the result; channels are not averaged.
    peak = std::max(peak, channelPeak);
  }
  ebur128_destroy(&state);
  // Turns the linear peak into decibels relative to full scale: 1.0 gives 0, 0.5 gives about
  // -6.02, and silence gives minus infinity.
  return 20 * std::log10(peak);
}

// Returns the stored code value of the first plane, not scaled to a common depth, so expected
// values depend on the pixel format. The point must lie inside the picture.
int firstFrameLuma(const QString& path, int x, int y) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return -1;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  // Stored samples are unsigned, so -1 cannot be mistaken for a pixel value.
  int luma = -1;
  if (index >= 0) {
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, format->streams[index]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool done = false;
    while (!done && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0 &&
          avcodec_receive_frame(decoder, frame) >= 0) {
        done = true;
      }
      av_packet_unref(packet);
    }
    // A decoder may hold its first frame until the input ends, as can happen with a very short
    // file, so it is drained before giving up.
    if (!done && avcodec_send_packet(decoder, nullptr) >= 0 && avcodec_receive_frame(decoder, frame) >= 0) done = true;
    if (done) {
      const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
      // The line size is in bytes and may include padding, so it and not the width leads to row y.
      // Above 8 bits a sample takes two bytes, and x has to index 16-bit values: x = 10 then
      // starts at byte 20.
      const std::uint8_t* row = frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0];
      luma = descriptor && descriptor->comp[0].depth > 8 ? reinterpret_cast<const std::uint16_t*>(row)[x] : row[x];
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&format);
  return luma;
}

// Collects the light levels from the stream's side data and separately notes whether the first
// decoded frame carries such data. Fields without a source in the file keep the defaults of
// LightLabel.
LightLabel lightLabelOf(const QString& path) {
  LightLabel label;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return label;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index >= 0) {
    AVStream* stream = format->streams[index];
    std::size_t size = 0;
    // The size is checked before the cast so that a short block is not read past its end. The
    // block belongs to the stream, so its numbers are copied out before the file is closed.
    if (const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, &size);
        data && size >= sizeof(AVContentLightMetadata)) {
      label.maxCll = int(reinterpret_cast<const AVContentLightMetadata*>(data)->MaxCLL);
      label.maxFall = int(reinterpret_cast<const AVContentLightMetadata*>(data)->MaxFALL);
    }
    if (const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, &size);
        data && size >= sizeof(AVMasteringDisplayMetadata)) {
      const auto* display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data);
      // The peak is stored as a fraction, for instance 10000000/10000 for 1000 cd/m², and is
      // meaningful only when the flag is set.
      if (display->has_luminance) label.masteringPeak = av_q2d(display->max_luminance);
    }
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool done = false;
    while (!done && av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0 &&
          avcodec_receive_frame(decoder, frame) >= 0) {
        done = true;
      }
      av_packet_unref(packet);
    }
    if (!done && avcodec_send_packet(decoder, nullptr) >= 0 && avcodec_receive_frame(decoder, frame) >= 0) done = true;
    // Either kind of label is enough. Without a decoded frame the answer is false, and the side
    // data is not looked up.
    label.inFrames = done && (av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL) ||
                              av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&format);
  return label;
}

std::vector<QImage> decodedFrames(const QString& path) {
  std::vector<QImage> frames;
  auto reader = VideoFrameReader::open(path);
  if (!reader) return frames;
  for (;;) {
    auto next = reader.value()->nextFrame();
    // A read error and the end of the file both stop the loop and keep the frames read so far, so
    // a test for completeness has to check their number. The result is tested first because its
    // value exists only on success.
    if (!next || !next.value()) break;
    frames.push_back(next.value()->image);
  }
  return frames;
}

}  // namespace vorn::test
