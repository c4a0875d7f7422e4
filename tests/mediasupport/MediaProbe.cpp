/*
 * Reads media files directly through the FFmpeg libraries, either to list what the container and
 * its streams declare or to fetch the decoded sample codes of one picture row. probeFile reads
 * every packet but decodes none, so its counts and durations come from packets. codesRow decodes
 * from the start of the file until it meets the wanted frame and returns codes without converting
 * them to RGB; lumaRow is its first component. A file that cannot be opened gives an empty result.
 */
#include "mediasupport/MediaProbe.h"

#include <QFile>

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

namespace vorn::test {

namespace {

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

}  // namespace

ProbedFile probeFile(const QString& path) {
  ProbedFile result;
  AVFormatContext* format = nullptr;
  // A failed open frees the context itself, so there is nothing to close on this return.
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return result;
  avformat_find_stream_info(format, nullptr);
  result.formatName = text(format->iformat->name);
  if (const AVDictionaryEntry* brand = av_dict_get(format->metadata, "major_brand", nullptr, 0)) {
    result.majorBrand = text(brand->value);
  }
  // An unknown duration is a negative marker, which becomes 0 here.
  result.duration = format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
  std::vector<long> packets(format->nb_streams, 0);
  std::vector<std::int64_t> ends(format->nb_streams, 0);
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    ++packets[packet->stream_index];
    // Packets come in decoding order, so with reordered frames the last one read need not end
    // last. If one of pts 3 and duration 1 is followed by one of pts 1, the end stays 4. Values
    // are in the stream's time base until they are multiplied below.
    ends[packet->stream_index] = std::max<std::int64_t>(ends[packet->stream_index], packet->pts + packet->duration);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    const AVCodecParameters* p = stream->codecpar;
    ProbedStream s;
    s.codec = text(avcodec_get_name(p->codec_id));
    s.profile = p->profile;
    s.packets = packets[i];
    s.duration = ends[i] * av_q2d(stream->time_base);
    char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
    av_fourcc_make_string(tag, p->codec_tag);
    s.tag = text(tag);
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      s.width = p->width;
      s.height = p->height;
      s.pixelFormat = text(av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format)));
      s.primaries = text(av_color_primaries_name(p->color_primaries));
      s.transfer = text(av_color_transfer_name(p->color_trc));
      s.matrix = text(av_color_space_name(p->color_space));
      // Only the presence of the data is kept, not its values.
      s.hasMasteringDisplay = av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr);
      if (const auto* light = reinterpret_cast<const AVContentLightMetadata*>(
              av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr))) {
        s.maxCLL = int(light->MaxCLL);
      }
      result.video.push_back(s);
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      s.sampleRate = p->sample_rate;
      s.channels = p->ch_layout.nb_channels;
      // Such a layout knows its number of channels but not their positions, so it gets a fixed
      // word instead of a description.
      if (p->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        s.channelLayout = QStringLiteral("unknown");
      } else {
        char name[128] = {};
        av_channel_layout_describe(&p->ch_layout, name, sizeof name);
        s.channelLayout = text(name);
      }
      // Streams that are neither video nor audio, such as subtitles or data, are left out.
      result.audio.push_back(s);
    }
  }
  avformat_close_input(&format);
  return result;
}

std::vector<int> lumaRow(const QString& path, double seconds, int y) {
  std::vector<int> row;
  for (const std::array<int, 3>& codes : codesRow(path, seconds, y)) row.push_back(codes[0]);
  return row;
}

std::vector<std::array<int, 3>> codesRow(const QString& path, double seconds, int y) {
  std::vector<std::array<int, 3>> row;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return row;
  avformat_find_stream_info(format, nullptr);
  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index >= 0) {
    const AVStream* stream = format->streams[index];
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, stream->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Takes the first frame at or after `seconds`. The margin forgives times rounded to six
    // digits: a frame at 1001/30000 s, 0.0333667, is still found when 0.033367 is asked for.
    // Frames without a timestamp are passed over.
    const auto shownAt = [&](const AVFrame* decoded) {
      const std::int64_t pts =
          decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
      return pts != AV_NOPTS_VALUE && pts * av_q2d(stream->time_base) >= seconds - 1e-6;
    };
    bool done = false;
    bool draining = false;
    while (!done) {
      if (!draining) {
        if (av_read_frame(format, packet) < 0) {
          draining = true;
          // The null packet tells the decoder that no more input comes, so that it hands out the
          // frames it still holds back.
          avcodec_send_packet(decoder, nullptr);
        } else {
          if (packet->stream_index == index) avcodec_send_packet(decoder, packet);
          av_packet_unref(packet);
        }
      }
      bool received = false;
      // One packet may yield no frame or several, so frames are taken until the decoder asks for
      // more input or ends.
      while (!done && avcodec_receive_frame(decoder, frame) >= 0) {
        received = true;
        // A row outside the picture matches no frame, so the file is decoded to its end and the
        // result stays empty.
        if (shownAt(frame) && y >= 0 && y < frame->height) {
          const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
          const bool deep = descriptor && descriptor->comp[0].depth > 8;
          // Chroma rows are shared where the format subsamples: in 4:2:0, luma row 101 uses chroma
          // row 50, as pixels 6 and 7 share chroma column 3.
          const int chromaY = descriptor ? y >> descriptor->log2_chroma_h : y;
          const auto sample = [&](int plane, int at, int line) {
            // linesize counts bytes, so the row is found before the cast to the 16-bit samples of
            // deeper formats.
            const std::uint8_t* start = frame->data[plane] + std::ptrdiff_t(line) * frame->linesize[plane];
            return deep ? int(reinterpret_cast<const std::uint16_t*>(start)[at]) : int(start[at]);
          };
          // Formats without separate chroma planes, such as grey or NV12, give 0 for both chroma
          // codes.
          const bool planar = descriptor && descriptor->nb_components >= 3 && frame->data[1] && frame->data[2];
          for (int x = 0; x < frame->width; ++x) {
            const int chromaX = descriptor ? x >> descriptor->log2_chroma_w : x;
            row.push_back(
                {sample(0, x, y), planar ? sample(1, chromaX, chromaY) : 0, planar ? sample(2, chromaX, chromaY) : 0});
          }
          done = true;
        }
      }
      // While draining, a round without a frame means that the decoder is empty; without this a
      // time past the end would loop forever.
      if (draining && !received) break;
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&format);
  return row;
}

}  // namespace vorn::test
