#pragma once

#include "platform/media/MediaError.h"
#include "platform/media/MediaFile.h"
#include "platform/media/RationalTime.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
#include <libswscale/swscale.h>
}

// Ownership and error helpers shared by the media layer's FFmpeg-backed classes. Internal to the
// media layer: nothing outside src/platform/media includes FFmpeg headers.
namespace vorn::ffmpeg {

struct FormatContextCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScaleContextFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextFreer>;

QString errorText(int code);

// Sends FFmpeg's log to the media log category; done once, on the first file opened.
void routeLibraryLogging();

// Opens and probes the container at `path`; the error says whether the file is missing or simply
// not media.
MediaResult<FormatContextPtr> openInput(const QString& path);

// Called with the file's path each time openInput() hands a file to FFmpeg, on the thread that opens it; for tests,
// which count the opens of pictures that FFmpeg should never be asked about. None by default.
void setInputOpenedHook(std::function<void(const QString& path)> hook);

// Bytes in memory read as a file through a custom I/O context, so a download is decoded without writing it to
// disk. It must outlive the format context opened over it.
class MemoryInput {
 public:
  explicit MemoryInput(QByteArray bytes);
  ~MemoryInput();
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  AVIOContext* context() const { return m_context; }
  // The first bytes, as FFmpeg probes them.
  QByteArray head() const { return m_bytes.left(4096); }

 private:
  static int read(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);

  QByteArray m_bytes;
  std::int64_t m_position = 0;
  AVIOContext* m_context = nullptr;
};

// Opens and probes the container held by `input`; `name` stands for it in error texts.
MediaResult<FormatContextPtr> openMemoryInput(MemoryInput& input, const QString& name);

// `ticks` of `timeBase` as a rational time, or invalid for AV_NOPTS_VALUE or a degenerate base.
RationalTime toRationalTime(std::int64_t ticks, AVRational timeBase);

// Where a picture scaled by swscale into memory of our own goes: bytes per row and bytes in all.
// swscale's vector code stores whole blocks of pixels, so a row whose width is not a multiple of the
// block ends in a partial block that is stored in full, past the row's last pixel: on the last row,
// past the end of a buffer sized exactly (a 1080-pixel-wide portrait frame overruns by 32 bytes). Rows
// are therefore padded to whole blocks, and a spare tail follows the last row.
struct ScaledPictureLayout {
  int stride = 0;
  std::size_t bytes = 0;
};
ScaledPictureLayout scaledPictureLayout(int width, int height, int bytesPerPixel);

// Scales `frame` (its whole height) with `scaler`, whose destination must be `size` in the pixel
// format matching `format` (RGBA8888 for AV_PIX_FMT_RGBA, RGBA64 for AV_PIX_FMT_RGBA64), into a new
// image laid out by scaledPictureLayout. The image owns its memory. Null when memory runs out.
QImage scaleToImage(SwsContext* scaler, const AVFrame* frame, QSize size, QImage::Format format);
// The same into an RGBA8888 image for a scaler whose destination is planar RGB of `size`: AV_PIX_FMT_GBRAP with
// `alpha`, else AV_PIX_FMT_GBRP (written opaque), its planes interleaved. Null when memory runs out.
QImage scaleToImageThroughPlanes(SwsContext* scaler, const AVFrame* frame, QSize size, bool alpha);

// The description of one stream of `context` from its codec parameters. Its duration is what the file
// holds: a file cut short (a copy that stopped, a camera that lost power) may keep an index, written
// up front, that promises samples past its end; the stream then ends where the first sample missing
// from the file would begin.
MediaStream describeStream(AVFormatContext* context, const AVStream* stream);

// The container's own duration, invalid when it states none.
RationalTime containerDuration(const AVFormatContext* context);

// One stream being decoded from its container: where packets come from and whether the end was reached.
struct DecodeInput {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  int streamIndex = -1;
  // Set once no more packets arrive; the decoder then hands out what it still holds. Clear it after a seek.
  bool* draining = nullptr;
  // Named in the log line of a file that stops early.
  QString path;
  // Looked at before each packet is read for the decoder: true stops the decode there (none: never). A decoder
  // takes in several packets before it hands out its first picture after a seek (its reordering, a picture each), and
  // a large picture costs a good part of a second of a core, more on a core shared with others.
  const std::function<bool()>* stopped = nullptr;
};

// Decodes the stream's next frame into `out`, reading packets as the decoder asks for them: 0,
// AVERROR_EOF at the end of the stream, AVERROR_EXIT once `input.stopped` said so before a packet (the packets read
// until then are with the decoder, the rest still in the container, so a later call decodes on from there), or the
// error after too many damaged packets or frames in a row (single damaged ones are skipped).
int receiveFrame(const DecodeInput& input, AVFrame* out);

}  // namespace vorn::ffmpeg
