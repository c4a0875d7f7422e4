/*
 * Encodes one black picture over and over as H.264 and muxes the packets into a movie file. Setup
 * runs in a fixed order: container, encoder, stream, file header, then the picture. Each pass of
 * the loop sends the picture with a new timestamp and drains the packets that are ready. A flush
 * and the trailer finish the file. Every early return reports its stage and leaves cleanup to the
 * owning pointers.
 */
#include "platform/media/BlankMovieWriter.h"

#include "platform/WorkStop.h"
#include "platform/media/FfmpegSupport.h"

#include <QFile>

extern "C" {
#include <libavutil/opt.h>
}

namespace vorn {

namespace {

BlankMovieFailure failed(BlankMovieFailure::Stage stage, const QString& description) {
  return BlankMovieFailure{stage, description};
}

struct OutputCloser {
  void operator()(AVFormatContext* context) const {
    // `pb` is still null when setup stops before the file is opened, so it is closed only if set,
    // and before the context that holds it is freed.
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};

}  // namespace

// A failed or cancelled run returns without a trailer and does not remove what it has already
// written at `path`. A `frameCount` of zero skips the loop but still writes header and trailer.
std::optional<BlankMovieFailure> writeBlankMovie(const QString& path, QSize size, int frameCount, int framesPerSecond,
                                                 const std::atomic<bool>* cancelled) {
  using Stage = BlankMovieFailure::Stage;
  ffmpeg::routeLibraryLogging();
  const QByteArray encodedPath = QFile::encodeName(path);
  AVFormatContext* rawFormat = nullptr;
  if (avformat_alloc_output_context2(&rawFormat, nullptr, nullptr, encodedPath.constData()) < 0 || !rawFormat) {
    return failed(Stage::writerInit, QStringLiteral("no movie container for %1").arg(path));
  }
  std::unique_ptr<AVFormatContext, OutputCloser> format(rawFormat);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) return failed(Stage::writerInit, QStringLiteral("no H.264 encoder"));

  ffmpeg::CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) return failed(Stage::writerInit, QStringLiteral("out of memory for an encoder"));
  encoder->width = size.width();
  encoder->height = size.height();
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  // One tick is one frame, so the frame index can serve directly as the timestamp.
  encoder->time_base = AVRational{1, framesPerSecond};
  encoder->framerate = AVRational{framesPerSecond, 1};
  encoder->color_range = AVCOL_RANGE_MPEG;
  // Some containers keep the codec headers once in the file header rather than in the stream. The
  // flag has to be set before the encoder is opened, and the stream parameters are copied only
  // afterwards so that they include those headers.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  // These private options belong to libx264, so they are set only when that is the encoder FFmpeg
  // picked.
  if (QString::fromUtf8(codec->name) == QStringLiteral("libx264")) {
    av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
    av_opt_set(encoder->priv_data, "x264-params", "log=-1", 0);
  }
  int status = avcodec_open2(encoder.get(), codec, nullptr);
  if (status < 0) {
    return failed(Stage::writerInit,
                  QStringLiteral("cannot start the H.264 encoder: %1").arg(ffmpeg::errorText(status)));
  }
  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  if (!stream) return failed(Stage::writerInit, QStringLiteral("cannot add a video track to %1").arg(path));
  avcodec_parameters_from_context(stream->codecpar, encoder.get());
  // This is only a request: writing the header may replace it with a time base the container
  // prefers, which is why packets are rescaled later.
  stream->time_base = encoder->time_base;

  status = avio_open(&format->pb, encodedPath.constData(), AVIO_FLAG_WRITE);
  if (status >= 0) status = avformat_write_header(format.get(), nullptr);
  if (status < 0) {
    return failed(Stage::writing, QStringLiteral("cannot start writing %1: %2").arg(path, ffmpeg::errorText(status)));
  }

  ffmpeg::FramePtr frame(av_frame_alloc());
  if (frame) {
    // The buffer allocation below sizes the planes from the format, width and height, so these
    // come first.
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
  }
  if (!frame || av_frame_get_buffer(frame.get(), 0) < 0) {
    return failed(Stage::pixelBuffer, QStringLiteral("cannot allocate the blank picture"));
  }
  // Studio-range black.
  for (int plane = 0; plane < 3; ++plane) {
    // The two chroma planes have half the rows, rounded up: a height of 1081 gives 541. The fill
    // covers `linesize` bytes per row, padding included.
    const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
    std::memset(frame->data[plane], plane == 0 ? 16 : 128, static_cast<std::size_t>(frame->linesize[plane]) * rows);
  }

  ffmpeg::PacketPtr packet(av_packet_alloc());
  // Writes out every packet the encoder has ready. Needing more input and having reached the end
  // both count as success, so the same code serves the loop and the final flush.
  const auto drain = [&]() -> std::optional<BlankMovieFailure> {
    while (true) {
      const int received = avcodec_receive_packet(encoder.get(), packet.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return std::nullopt;
      if (received < 0)
        return failed(Stage::writing, QStringLiteral("encoding failed: %1").arg(ffmpeg::errorText(received)));
      // Every frame lasts one tick of the frame rate; encoders leave it unset, and a last frame without
      // a duration falls outside the movie's edit list and is never shown.
      if (packet->duration == 0) packet->duration = 1;
      // Converts from frame ticks to the stream's ticks. At 30 frames per second with a stream
      // base of 1/15360, timestamp 2 becomes 1024 and duration 1 becomes 512.
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The call takes over the packet's data and leaves it blank, so the one packet can be
      // reused.
      const int written = av_interleaved_write_frame(format.get(), packet.get());
      if (written < 0)
        return failed(Stage::writing, QStringLiteral("writing failed: %1").arg(ffmpeg::errorText(written)));
    }
  };
  for (int i = 0; i < frameCount; ++i) {
    if (WorkStop::joining(cancelled).stopRequested()) {
      return failed(Stage::cancelled, QStringLiteral("writing %1 was cancelled").arg(path));
    }
    // Only the timestamp changes between sends; the picture data is shared by all frames.
    frame->pts = i;
    status = avcodec_send_frame(encoder.get(), frame.get());
    if (status < 0) return failed(Stage::writing, QStringLiteral("encoding failed: %1").arg(ffmpeg::errorText(status)));
    if (auto failure = drain()) return failure;
  }
  // A null frame tells the encoder that no more input follows, so it releases the packets it held
  // back. They must be written before the trailer.
  avcodec_send_frame(encoder.get(), nullptr);
  if (auto failure = drain()) return failure;
  status = av_write_trailer(format.get());
  if (status < 0) {
    return failed(Stage::writing, QStringLiteral("cannot finish %1: %2").arg(path, ffmpeg::errorText(status)));
  }
  return std::nullopt;
}

}  // namespace vorn
