#include "platform/media/VideoFrameReader.h"

#include "platform/Logging.h"
#include "platform/ProcessKeeps.h"
#include "platform/WorkStop.h"
#include "platform/image/PixelLoops.h"
#include "platform/image/PixelMemory.h"
#include "platform/media/FfmpegSupport.h"
#include "platform/media/VideoColorMapper.h"

extern "C" {
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/pixdesc.h>
}

#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace vorn {

namespace {

// How far ahead of the shown frame a request may lie and still be reached by decoding on instead
// of seeking even when a keyframe lies between; further than this a keyframe seek is cheaper.
constexpr AVRational kForwardDecodeWindow{1, 1};

int swsColorspace(const AVFrame* frame) {
  switch (frame->colorspace) {
    case AVCOL_SPC_BT709:
      return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
      return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
      return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return SWS_CS_ITU601;
    default:
      // Untagged streams follow the usual convention: HD and larger are BT.709, smaller BT.601;
      // an HDR transfer only ever comes with BT.2020.
      if (VideoColorMapper::isHdrTransfer(frame->color_trc)) return SWS_CS_BT2020;
      return frame->height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

bool isFullRange(const AVFrame* frame) {
  if (frame->color_range == AVCOL_RANGE_JPEG) return true;
  const auto format = static_cast<AVPixelFormat>(frame->format);
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
}

QSize fittedSize(QSize source, QSize maxSize) {
  if (!maxSize.isValid() || maxSize.isEmpty()) return source;
  if (source.width() <= maxSize.width() && source.height() <= maxSize.height()) return source;
  const double scale = std::min(static_cast<double>(maxSize.width()) / source.width(),
                                static_cast<double>(maxSize.height()) / source.height());
  return QSize(std::max(1, static_cast<int>(std::lround(source.width() * scale))),
               std::max(1, static_cast<int>(std::lround(source.height() * scale))));
}

// The tick of a stream with base `timeBase` that holds `at` (not negative), computed exactly.
// Containers that count coarser than their frames' starts (Matroska counts milliseconds) store each
// start rounded to the nearest tick, so a time up to half a tick before a stored start belongs to
// that frame. Bases of a millisecond or coarser (one tick a frame in AVI) store exact starts; there
// the allowance stays half a millisecond, enough for a time given in seconds, so the second half of
// a frame never reads as the next one.
std::int64_t streamTicksAt(RationalTime at, AVRational timeBase) {
  const __int128 value = static_cast<__int128>(at.value) * timeBase.den;
  const __int128 scale = static_cast<__int128>(at.timescale) * timeBase.num;
  __int128 ticks = 0;
  if (timeBase.den >= static_cast<std::int64_t>(timeBase.num) * 1000) {
    ticks = (2 * value + scale) / (2 * scale);
  } else {
    ticks = (2000 * timeBase.num * value + timeBase.den * scale) / (2000 * timeBase.num * scale);
  }
  return static_cast<std::int64_t>(std::min<__int128>(ticks, std::numeric_limits<std::int64_t>::max() / 2));
}

QSize rotated(QSize size, int rotation) { return rotation % 180 == 0 ? size : size.transposed(); }

MediaError failure(MediaError::Kind kind, const QString& description) {
  logNonFatal(logMedia(), QStringLiteral("Could not decode video"), description);
  return MediaError{kind, description};
}

// The bits of each sample of a Y'CbCr picture; 0 for any other.
int yuvDepth(const AVFrame* frame) {
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  if (!layout || (layout->flags & AV_PIX_FMT_FLAG_RGB) || layout->nb_components < 3) return 0;
  return layout->comp[0].depth;
}

// swscale converts a Y'CbCr source deeper than 8 bits as though its codes were 8-bit ones shifted up. Its 16-bit RGB
// puts narrow-range white (235·2^(d−8)) at 255·256 rather than 65535, a gain of 256/257 on every level and colour
// (HDR10 footage 0.4 % dark in signal, more in light), and a full-range code c at c·2^(16−d) rather than
// c·65535/(2^d − 1); its 8-bit planar RGB, right in narrow range, takes a full-range code to c/2^(d−8). Its
// contrast scales the output about black and neutral chroma alike, so this one (16.16) gives the standards' levels,
// exact to its rounding over every code, clipped ones included.
int standardContrast(int depth, int outputDepth, bool fullRange) {
  const double top = std::ldexp(1.0, outputDepth) - 1;
  const double given =
      fullRange ? std::ldexp(std::ldexp(1.0, depth) - 1, outputDepth - depth) : 255 * std::ldexp(1.0, outputDepth - 8);
  return static_cast<int>(std::lround(65536 * top / given));
}

// `cached` made ready (or replaced) to turn `frame` into `output` pixels at `target` with the colour matrix
// `matrix` (SWS_CS_*) and the frame's range; null when there is no such conversion. 8-bit sources keep the
// library's own levels in 8-bit RGB; its 16-bit planar RGB of them puts every level 256/257 of the way from black, as
// for deeper sources, and takes the same contrast.
SwsContext* rgbaScaler(SwsContext* cached, const AVFrame* frame, QSize target, AVPixelFormat output, int matrix,
                       bool fullRange) {
  // Planar RGB is only ever made with chroma at every pixel; asking for it spares the library's note.
  const bool deepPlanes = output == AV_PIX_FMT_GBRP16 || output == AV_PIX_FMT_GBRAP16;
  const bool planar = output == AV_PIX_FMT_GBRP || output == AV_PIX_FMT_GBRAP || deepPlanes;
  SwsContext* scaler = sws_getCachedContext(
      cached, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), target.width(), target.height(),
      output, SWS_BILINEAR | (planar ? SWS_FULL_CHR_H_INT : 0), nullptr, nullptr, nullptr);
  if (!scaler) return nullptr;
  const int depth = yuvDepth(frame);
  const int contrast = depth > 8 || deepPlanes
                           ? standardContrast(depth, av_pix_fmt_desc_get(output)->comp[0].depth, fullRange)
                           : 1 << 16;
  sws_setColorspaceDetails(scaler, sws_getCoefficients(matrix), fullRange ? 1 : 0, sws_getCoefficients(SWS_CS_DEFAULT),
                           1, 0, contrast, 1 << 16);
  return scaler;
}

}  // namespace

DecodedPictureConverter::~DecodedPictureConverter() { sws_freeContext(m_scaler); }

QImage DecodedPictureConverter::picture(const AVFrame& decoded, int matrix) {
  // Only the pictures a reader hands out unconverted: 8-bit 4:2:0 in limited range, at their own size.
  const QSize size(decoded.width, decoded.height);
  if (decoded.format != AV_PIX_FMT_YUV420P || size.isEmpty()) return QImage();
  m_scaler = rgbaScaler(m_scaler, &decoded, size, AV_PIX_FMT_RGBA, matrix, false);
  if (!m_scaler) return QImage();
  return ffmpeg::scaleToImage(m_scaler, &decoded, size, QImage::Format_RGBA8888);
}

struct VideoFrameReader::Decoder {
  QString path;
  MediaStream stream;
  RationalTime duration = RationalTime::invalid();
  ffmpeg::FormatContextPtr format;
  ffmpeg::CodecContextPtr codec;
  int streamIndex = -1;
  AVRational timeBase{1, 1};
  std::int64_t startPts = 0;
  std::int64_t forwardWindow = 0;
  // How far the first keyframe's presentation comes after the time its index entry holds (its decoding time, where
  // the index holds those and the stream reorders frames); 0 where the index holds presentation times.
  std::int64_t keyframeLead = 0;
  int rotation = 0;  // clockwise quarter turns applied to every picture, in degrees
  bool keepDecoded = false;
  bool convertLater = false;
  bool keepHdrLight = false;
  double hdrOutputPeakNits = 0;
  bool keepWideColour = false;
  std::atomic<bool> abandoned{false};

  ffmpeg::PacketPtr packet{av_packet_alloc()};
  ffmpeg::FramePtr shown{av_frame_alloc()};    // the last frame at or before the last request
  ffmpeg::FramePtr pending{av_frame_alloc()};  // decoded already, but after the last request
  bool hasShown = false;
  bool hasPending = false;
  bool atStart = true;    // positioned at the first packet with nothing decoded yet
  bool draining = false;  // the demuxer is exhausted and the decoder was told so
  bool endOfStream = false;
  // Positioned at the start of the group of pictures whose keyframe is at this time, the keyframe handed to the
  // decoder and nothing decoded yet (after a nearby request showed that keyframe); none else.
  std::int64_t groupStart = AV_NOPTS_VALUE;
  // The request being served: a newer frame is wanted (see VideoFrameReader::frame), and whether decoding stopped
  // short of its time for that.
  const std::atomic<bool>* hurried = nullptr;
  bool stoppedShort = false;
  SwsContext* scaler = nullptr;
  // The mapping of the colours of the last picture whose tags ask for one, and the 16-bit pictures it maps from.
  std::unique_ptr<VideoColorMapper> colorMapper;
  std::vector<std::uint16_t> mappedPixels;
  // The brightest light of an HDR stream as its static metadata says, from the last frame or the stream that
  // carried it (an encoder sends it with its key frames only); 0 until a picture is read.
  double peakNits = 0;

  ~Decoder() { sws_freeContext(scaler); }

  std::int64_t ptsOf(const AVFrame* frame, std::int64_t fallback) const {
    const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    return pts != AV_NOPTS_VALUE ? pts : fallback;
  }

  // Decodes the next frame into `out`: 0, AVERROR_EOF at the end of the stream, AVERROR_EXIT once `stop` stopped it
  // (or the reader was abandoned) before a packet, or an error. Stopped between packets and not only between
  // pictures: after a seek the decoder takes in the keyframe and the pictures it reorders before it hands out the
  // first, each a large picture's decode (three 4K HEVC pictures, most of half a second of a core), which a
  // filmstrip's reader, below the application's priority, would go on with for seconds on a busy core while the end
  // of the work waits for it.
  int receive(AVFrame* out, const WorkStop& stop) {
    const std::function<bool()> stopped = [this, &stop] { return isCancelled(stop); };
    return ffmpeg::receiveFrame({format.get(), codec.get(), packet.get(), streamIndex, &draining, path, &stopped}, out);
  }

  // Decodes forward until the next frame lies after `target`; the frame on screen at `target` is
  // then `shown` (absent when the stream starts after it). Hurried, it stops at the first frame it has
  // moved to `shown` itself, leaving `stoppedShort` set.
  std::optional<MediaError> advance(std::int64_t target, const WorkStop& stop) {
    bool movedOn = false;
    while (true) {
      if (isCancelled(stop)) return cancelledError();
      if (hasPending) {
        const std::int64_t fallback = hasShown ? ptsOf(shown.get(), startPts) + 1 : startPts;
        if (ptsOf(pending.get(), fallback) > target) return std::nullopt;
        av_frame_unref(shown.get());
        av_frame_move_ref(shown.get(), pending.get());
        if (shown->best_effort_timestamp == AV_NOPTS_VALUE) shown->best_effort_timestamp = fallback;
        hasShown = true;
        hasPending = false;
        movedOn = true;
      }
      if (endOfStream) return std::nullopt;
      if (movedOn && hurried && hurried->load(std::memory_order_relaxed)) {
        // A frame that starts at the target is the one on screen there whatever follows it.
        stoppedShort = ptsOf(shown.get(), startPts) < target;
        return std::nullopt;
      }
      const int status = receive(pending.get(), stop);
      atStart = false;
      if (status == AVERROR_EOF) {
        endOfStream = true;
        return std::nullopt;
      }
      if (status == AVERROR_EXIT) return cancelledError();
      if (status < 0) {
        return MediaError{MediaError::Kind::decodeFailed,
                          QStringLiteral("decoding %1 failed: %2").arg(path, ffmpeg::errorText(status))};
      }
      hasPending = true;
    }
  }

  void reset() {
    av_frame_unref(shown.get());
    av_frame_unref(pending.get());
    hasShown = hasPending = false;
    draining = endOfStream = false;
    groupStart = AV_NOPTS_VALUE;
    avcodec_flush_buffers(codec.get());
  }

  // The caller's stop answers the end of the process's work too: a decoder already open when the end begins stops
  // before its next packet, whoever holds it and whether or not anything tears its owner down on the way to the end.
  bool isCancelled(const WorkStop& stop) const {
    return stop.stopRequested() || abandoned.load(std::memory_order_relaxed);
  }

  MediaError cancelledError() const {
    return MediaError{MediaError::Kind::decodeFailed, QStringLiteral("decoding %1 was cancelled").arg(path)};
  }

  enum class Landing { onKeyframe, afterTarget };

  // After a timestamp seek: drops packets up to the stream's next keyframe and hands that to the
  // decoder, so decoding starts where it can. Containers with an index land on a keyframe; those
  // searched by packet timestamps (MPEG transport streams) land on whatever packet is nearest,
  // often inside a group of pictures, from which the decoder would show nothing up to the next
  // keyframe. `skippedInside` tells whether packets of the stream were dropped on the way.
  Landing landOnKeyframe(std::int64_t target, bool* skippedInside) {
    *skippedInside = false;
    while (av_read_frame(format.get(), packet.get()) >= 0) {
      if (packet->stream_index != streamIndex) {
        av_packet_unref(packet.get());
        continue;
      }
      const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
      const bool key = packet->flags & AV_PKT_FLAG_KEY;
      // Packets come in decoding order and no frame shows before it is decoded: from a packet
      // decoded after the target on, every keyframe is too late.
      const bool late =
          (pts != AV_NOPTS_VALUE && pts > target && key) || (packet->dts != AV_NOPTS_VALUE && packet->dts > target);
      if (late) {
        av_packet_unref(packet.get());
        return Landing::afterTarget;
      }
      if (!key) {
        *skippedInside = true;
        av_packet_unref(packet.get());
        continue;
      }
      const int status = avcodec_send_packet(codec.get(), packet.get());
      av_packet_unref(packet.get());
      if (status >= 0) return Landing::onKeyframe;
      *skippedInside = true;
    }
    return Landing::afterTarget;
  }

  // Positions decoding at the stream's first keyframe (or the keyframe at or before `target` a
  // container without an index lands on).
  std::optional<MediaError> rewind(std::int64_t target) {
    reset();
    bool skippedInside = false;
    int status = av_seek_frame(format.get(), streamIndex, startPts, AVSEEK_FLAG_BACKWARD);
    if (status >= 0 && landOnKeyframe(target, &skippedInside) == Landing::onKeyframe) {
      atStart = !skippedInside;
      return std::nullopt;
    }
    const bool byteSeekable = !(format->iformat->flags & AVFMT_NO_BYTE_SEEK);
    if (byteSeekable && (status < 0 || skippedInside)) {
      // The timestamp seek is not keyframe-exact here, or not possible: reading from the first
      // byte always starts at the beginning.
      reset();
      status = avformat_seek_file(format.get(), -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE);
      if (status >= 0) {
        atStart = true;
        return std::nullopt;
      }
    }
    // A stream whose first keyframe comes after its start time: decode from there.
    reset();
    status = av_seek_frame(format.get(), streamIndex, startPts, AVSEEK_FLAG_BACKWARD);
    if (status < 0) {
      return MediaError{MediaError::Kind::decodeFailed,
                        QStringLiteral("cannot seek in %1: %2").arg(path, ffmpeg::errorText(status))};
    }
    atStart = true;
    return std::nullopt;
  }

  // Seeks to the keyframe at or before `target` and decodes on to it. Where the container's seek
  // lands after the target (a sparse or inexact index, a transport stream's search by timestamp)
  // or on nothing decodable, it seeks again from ever earlier times, and at last from the start.
  std::optional<MediaError> seekTo(std::int64_t target, const WorkStop& stop) {
    const std::int64_t firstBackOff = std::max<std::int64_t>(forwardWindow, 1);
    for (std::int64_t backOff = 0;; backOff = backOff == 0 ? firstBackOff : backOff * 4) {
      if (isCancelled(stop)) return cancelledError();
      const std::int64_t from = target - backOff;
      if (from <= startPts) {
        if (auto error = rewind(target)) return error;
        return advance(target, stop);
      }
      reset();
      if (av_seek_frame(format.get(), streamIndex, from, AVSEEK_FLAG_BACKWARD) < 0) continue;
      bool skippedInside = false;
      if (landOnKeyframe(target, &skippedInside) != Landing::onKeyframe) continue;
      atStart = false;
      if (auto error = advance(target, stop)) return error;
      if (hasShown) return std::nullopt;
    }
  }

  // The index entry of the keyframe whose group of pictures is on screen at `target`: the last keyframe presented at
  // or before it; none without an index. The index of an MP4 or MOV holds decoding times, which run ahead of the
  // presentation by as many frames as the stream reorders: looked up by the target itself, the last frames of a group
  // would find the next group's keyframe.
  const AVIndexEntry* keyframeFor(std::int64_t target) const {
    AVStream* stream = format->streams[streamIndex];
    if (const AVIndexEntry* keyframe =
            avformat_index_get_entry_from_timestamp(stream, target - keyframeLead, AVSEEK_FLAG_BACKWARD))
      return keyframe;
    return avformat_index_get_entry_from_timestamp(stream, target, AVSEEK_FLAG_BACKWARD);
  }

  // True when the index knows no keyframe presented after `position` up to `target`: the target is then in
  // the group of pictures being decoded, and decoding on reaches it sooner than any seek.
  bool sameGroupOfPictures(std::int64_t position, std::int64_t target) const {
    const AVIndexEntry* keyframe = keyframeFor(target);
    return keyframe && keyframe->timestamp + keyframeLead <= position;
  }

  bool canDecodeOnTo(std::int64_t target) const {
    if (hasShown) {
      const std::int64_t shownPts = ptsOf(shown.get(), startPts);
      return shownPts <= target && (target - shownPts <= forwardWindow || (endOfStream && !hasPending) ||
                                    sameGroupOfPictures(shownPts, target));
    }
    if (groupStart != AV_NOPTS_VALUE) return groupStart <= target && sameGroupOfPictures(groupStart, target);
    return atStart && (target - startPts <= forwardWindow || sameGroupOfPictures(startPts, target));
  }

  std::optional<MediaError> position(std::int64_t target, const WorkStop& stop) {
    if (canDecodeOnTo(target)) {
      const bool fromStart = atStart;
      if (auto error = advance(target, stop)) return error;
      // Up to the target, or the target lies before the first frame.
      if (hasShown || (fromStart && hasPending)) return std::nullopt;
    }
    return seekTo(target, stop);
  }

  MediaResult<VideoFrame> frameAt(std::int64_t target, QSize maxSize, const WorkStop& stop,
                                  const std::atomic<bool>* hurriedBy) {
    hurried = hurriedBy;
    stoppedShort = false;
    auto positioned = position(target, stop);
    hurried = nullptr;
    if (auto error = positioned) {
      if (isCancelled(stop)) return *error;
      return failure(error->kind, error->description);
    }
    if (!hasShown && hasPending) {
      // Asked for a time before the first frame: the first frame is what is on screen.
      av_frame_move_ref(shown.get(), pending.get());
      hasShown = true;
      hasPending = false;
    }
    if (!hasShown) {
      return failure(MediaError::Kind::decodeFailed, QStringLiteral("%1 holds no decodable video frame").arg(path));
    }
    auto converted = convert(shown.get(), maxSize);
    if (converted && stoppedShort) converted.value().beforeAskedTime = true;
    return converted;
  }

  // The keyframe a nearby request showed last, at the size it was asked for, with its group's index entry and the
  // span of time it is on screen.
  std::int64_t nearbyKeyEntry = AV_NOPTS_VALUE;
  std::int64_t nearbyKeyPts = 0;
  std::int64_t nearbyKeyEnd = 0;
  QSize nearbyKeySize;
  std::optional<VideoFrame> nearbyKey;

  MediaResult<VideoFrame> nearbyAt(std::int64_t target, QSize maxSize, const WorkStop& stop,
                                   const std::atomic<bool>* hurriedBy) {
    // Ahead of where the reader stands in the target's group: decoding on, as far as it gets before a newer frame is
    // wanted (hurried, it stops at the next frame it reaches).
    if (canDecodeOnTo(target)) return frameAt(target, maxSize, stop, hurriedBy);
    AVStream* avStream = format->streams[streamIndex];
    const AVIndexEntry* keyframe = keyframeFor(target);
    // Without an index the keyframe is not known before decoding: the exact frame it is.
    if (!keyframe) return frameAt(target, maxSize, stop, hurriedBy);
    const std::int64_t entry = keyframe->timestamp;
    // Shown last for a step the reader has since left by a seek: shown again without decoding.
    if (nearbyKey && nearbyKeyEntry == entry && nearbyKeySize == maxSize) {
      VideoFrame again = *nearbyKey;
      again.beforeAskedTime = !(nearbyKeyPts <= target && target < nearbyKeyEnd);
      return again;
    }
    if (isCancelled(stop)) return cancelledError();
    // The first group is reached as from the start (its keyframe may come before the stream's start time, where a
    // seek by time finds nothing).
    const auto toGroupStart = [&] {
      reset();
      atStart = false;
      bool skippedInside = false;
      const bool positioned = entry <= startPts
                                  ? !rewind(target)
                                  : av_seek_frame(format.get(), streamIndex, target, AVSEEK_FLAG_BACKWARD) >= 0 &&
                                        landOnKeyframe(target, &skippedInside) == Landing::onKeyframe;
      atStart = false;
      return positioned;
    };
    if (!toGroupStart()) {
      reset();
      return frameAt(target, maxSize, stop, hurriedBy);
    }
    // The keyframe alone: told that nothing follows it, a decoder of many frame threads hands it out once it is
    // decoded, rather than after as many further pictures as it has threads.
    draining = true;
    avcodec_send_packet(codec.get(), nullptr);
    const int status = receive(shown.get(), stop);
    const std::int64_t keyPts = status >= 0 ? ptsOf(shown.get(), startPts) : 0;
    if (status < 0 || isCancelled(stop) || keyPts > target) {
      reset();
      if (isCancelled(stop)) return cancelledError();
      return frameAt(target, maxSize, stop, hurriedBy);
    }
    std::int64_t length = shown->pkt_duration;
    if (length <= 0 && avStream->avg_frame_rate.num > 0)
      length = av_rescale_q(1, av_inv_q(avStream->avg_frame_rate), timeBase);
    auto converted = convert(shown.get(), maxSize);
    // The decoder was drained: it goes back to the group's start, so that the next step in the group decodes on from
    // there.
    if (toGroupStart()) {
      groupStart = keyPts;
    } else {
      reset();
    }
    if (!converted) return converted;
    nearbyKeyEntry = entry;
    nearbyKeyPts = keyPts;
    nearbyKeyEnd = keyPts + std::max<std::int64_t>(length, 1);
    nearbyKeySize = maxSize;
    nearbyKey = converted.value();
    converted.value().beforeAskedTime = !(keyPts <= target && target < nearbyKeyEnd);
    return converted;
  }

  MediaResult<std::optional<VideoFrame>> next(QSize maxSize) {
    // A reading of the whole stream, a frame a call, ends with the work as every other decode does.
    if (isCancelled(WorkStop())) return cancelledError();
    if (!hasShown && !atStart) {
      if (auto error = rewind(startPts)) return failure(error->kind, error->description);
    }
    if (!hasPending && !endOfStream) {
      const int status = receive(pending.get(), WorkStop());
      atStart = false;
      if (status == AVERROR_EOF) {
        endOfStream = true;
      } else if (status == AVERROR_EXIT) {
        return cancelledError();
      } else if (status < 0) {
        return failure(MediaError::Kind::decodeFailed,
                       QStringLiteral("decoding %1 failed: %2").arg(path, ffmpeg::errorText(status)));
      } else {
        hasPending = true;
      }
    }
    if (!hasPending) return std::optional<VideoFrame>();
    const std::int64_t fallback = hasShown ? ptsOf(shown.get(), startPts) + 1 : startPts;
    av_frame_unref(shown.get());
    av_frame_move_ref(shown.get(), pending.get());
    if (shown->best_effort_timestamp == AV_NOPTS_VALUE) shown->best_effort_timestamp = fallback;
    hasShown = true;
    hasPending = false;
    auto converted = convert(shown.get(), maxSize);
    if (!converted) return converted.error();
    return std::optional<VideoFrame>(converted.take());
  }

  // A frame that references the planes of `frame` and carries nothing else of it (no side data, picture
  // type or timing); none when a reference cannot be made.
  static std::shared_ptr<const AVFrame> planesOf(const AVFrame* frame) {
    ffmpeg::FramePtr planes(av_frame_alloc());
    if (!planes) return nullptr;
    planes->format = frame->format;
    planes->width = frame->width;
    planes->height = frame->height;
    for (int i = 0; i < AV_NUM_DATA_POINTERS; ++i) {
      planes->data[i] = frame->data[i];
      planes->linesize[i] = frame->linesize[i];
      if (!frame->buf[i]) continue;
      planes->buf[i] = av_buffer_ref(frame->buf[i]);
      if (!planes->buf[i]) return nullptr;
    }
    if (!planes->buf[0]) return nullptr;
    return std::shared_ptr<const AVFrame>(planes.release(), ffmpeg::FrameFreer());
  }

  // The content light level (MaxCLL) or the mastering display's peak, in cd/m², from `frame`'s side data or else the
  // stream's; 0 for each one not given.
  std::pair<double, double> lightLevelsOf(const AVFrame* frame) const {
    double content = 0, mastering = 0;
    const AVStream* stream = format->streams[streamIndex];
    if (const AVFrameSideData* data = av_frame_get_side_data(frame, AV_FRAME_DATA_CONTENT_LIGHT_LEVEL)) {
      if (data->size >= sizeof(AVContentLightMetadata))
        content = reinterpret_cast<const AVContentLightMetadata*>(data->data)->MaxCLL;
    } else if (const std::uint8_t* level = av_stream_get_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, nullptr)) {
      content = reinterpret_cast<const AVContentLightMetadata*>(level)->MaxCLL;
    }
    const AVMasteringDisplayMetadata* display = nullptr;
    if (const AVFrameSideData* data = av_frame_get_side_data(frame, AV_FRAME_DATA_MASTERING_DISPLAY_METADATA)) {
      if (data->size >= sizeof(AVMasteringDisplayMetadata))
        display = reinterpret_cast<const AVMasteringDisplayMetadata*>(data->data);
    } else if (const std::uint8_t* bytes =
                   av_stream_get_side_data(stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, nullptr)) {
      display = reinterpret_cast<const AVMasteringDisplayMetadata*>(bytes);
    }
    if (display && display->has_luminance && display->max_luminance.den > 0) mastering = av_q2d(display->max_luminance);
    return {content, mastering};
  }

  // `frame` scaled by `scaler` (to 16-bit planar RGB of `target`, with alpha for four channels) into `mappedPixels`,
  // `channels` samples a pixel and `stride` samples a row; false when memory runs out.
  bool scaleThroughDeepPlanes(const AVFrame* frame, QSize target, int channels, int stride) {
    const ffmpeg::ScaledPictureLayout plane = ffmpeg::scaledPictureLayout(target.width(), target.height(), 2);
    if (plane.bytes == 0) return false;
    std::size_t capacity = 0;
    auto* memory = static_cast<std::uint8_t*>(
        pixelmemory::take(plane.bytes * std::size_t(channels), capacity, pixelmemory::Keeper::thisThread));
    if (!memory) return false;
    // Planar RGB's planes are green, blue and red, then alpha.
    std::uint8_t* destinations[4] = {memory, memory + plane.bytes, memory + 2 * plane.bytes,
                                     channels == 4 ? memory + 3 * plane.bytes : nullptr};
    const int strides[4] = {plane.stride, plane.stride, plane.stride, channels == 4 ? plane.stride : 0};
    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destinations, strides);
    const auto row = [&](int p, int y) {
      return reinterpret_cast<const std::uint16_t*>(destinations[p] + std::ptrdiff_t(y) * plane.stride);
    };
    for (int y = 0; y < target.height(); ++y) {
      pixelloops::interleaveRgb16(row(2, y), row(0, y), row(1, y), channels == 4 ? row(3, y) : nullptr, target.width(),
                                  mappedPixels.data() + std::ptrdiff_t(y) * stride);
    }
    pixelmemory::release(memory, capacity, pixelmemory::Keeper::thisThread);
    return true;
  }

  MediaResult<VideoFrame> convert(const AVFrame* frame, QSize maxSize) {
    const QSize source(frame->width, frame->height);
    if (source.isEmpty())
      return failure(MediaError::Kind::decodeFailed, QStringLiteral("empty picture in %1").arg(path));
    // Pictures come out as players show them: non-square pixels are stretched to their shown
    // width first. The maximum size bounds the picture as shown, so fit the turned size and turn it back.
    const QSize shown = presentationSize(source, stream.pixelAspectWidth, stream.pixelAspectHeight);
    const QSize target = rotated(fittedSize(rotated(shown, rotation), maxSize), rotation);
    // A picture whose tags place its colours outside the working space is mapped there from a 16-bit conversion.
    if (VideoColorMapper::isHdrTransfer(frame->color_trc)) {
      const auto [content, mastering] = lightLevelsOf(frame);
      if (content > 0 || mastering > 0 || peakNits == 0)
        peakNits = VideoColorMapper::contentPeakNits(content, mastering);
    }
    if (!colorMapper || !colorMapper->serves(frame->color_primaries, frame->color_trc, peakNits)) {
      colorMapper = VideoColorMapper::forTags(frame->color_primaries, frame->color_trc, peakNits);
    }
    const bool mapped = colorMapper != nullptr;
    const bool hdr = VideoColorMapper::isHdrTransfer(frame->color_trc);
    const bool keepsDecoded = keepDecoded && !mapped && rotation == 0 && target == source &&
                              frame->format == AV_PIX_FMT_YUV420P && !isFullRange(frame) && frame->nb_extended_buf == 0;
    VideoFrame result;
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    const bool alpha = layout && (layout->flags & AV_PIX_FMT_FLAG_ALPHA);
    // Converted from pictures without alpha (and tone-mapped pictures) every pixel is written opaque.
    result.opaque = hdr || (layout && !alpha);
    result.time = ffmpeg::toRationalTime(ptsOf(frame, startPts) - startPts, timeBase);
    if (frame->pkt_duration > 0) result.duration = ffmpeg::toRationalTime(frame->pkt_duration, timeBase);
    if (keepsDecoded) {
      result.decoded = planesOf(frame);
      result.decodedMatrix = swsColorspace(frame);
      if (result.decoded && convertLater) return result;
    }

    const bool keepsAlpha = mapped && alpha && !hdr;
    // swscale's packed 8-bit RGB of a source deeper than 8 bits goes through 8-bit tables, some levels off
    // (narrow-range white at 253); its planar RGB, as quick, is exact to the level. So is its 16-bit planar RGB of
    // an 8-bit source, where its packed 16-bit RGB was up to two levels dark (white at 253.3 of 255): the mapping
    // of a movie of other primaries reads the planes interleaved.
    const bool throughPlanes = !mapped && yuvDepth(frame) > 8;
    const bool throughDeepPlanes = mapped && yuvDepth(frame) == 8;
    const AVPixelFormat output = throughDeepPlanes ? (keepsAlpha ? AV_PIX_FMT_GBRAP16 : AV_PIX_FMT_GBRP16)
                                 : mapped          ? (keepsAlpha ? AV_PIX_FMT_RGBA64 : AV_PIX_FMT_RGB48)
                                 : throughPlanes   ? (alpha ? AV_PIX_FMT_GBRAP : AV_PIX_FMT_GBRP)
                                                   : AV_PIX_FMT_RGBA;
    scaler = rgbaScaler(scaler, frame, target, output, swsColorspace(frame), isFullRange(frame));
    if (!scaler) {
      return failure(MediaError::Kind::decodeFailed,
                     QStringLiteral("no conversion from %1 pixels in %2")
                         .arg(QString::fromUtf8(av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format))), path));
    }

    const QString outOfMemory = QStringLiteral("out of memory for a frame");
    QImage image;
    if (mapped) {
      const int channels = keepsAlpha ? 4 : 3;
      const bool keepsLight = keepHdrLight && colorMapper->isHdr();
      const bool keepsGamut = !keepsLight && keepWideColour && colorMapper->holdsWideColours();
      image =
          QImage(target, keepsLight || keepsGamut ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBA8888);
      // swscale may store past the end of each row: the layout leaves it room.
      const ffmpeg::ScaledPictureLayout layout =
          ffmpeg::scaledPictureLayout(target.width(), target.height(), 2 * channels);
      if (image.isNull() || layout.bytes == 0) return failure(MediaError::Kind::decodeFailed, outOfMemory);
      mappedPixels.resize((layout.bytes + 1) / 2);
      if (throughDeepPlanes) {
        if (!scaleThroughDeepPlanes(frame, target, channels, layout.stride / 2))
          return failure(MediaError::Kind::decodeFailed, outOfMemory);
      } else {
        uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(mappedPixels.data()), nullptr, nullptr, nullptr};
        const int strides[4] = {layout.stride, 0, 0, 0};
        sws_scale(scaler, frame->data, frame->linesize, 0, source.height(), planes, strides);
      }
      if (keepsLight) {
        colorMapper->mapKeepingLight(mappedPixels.data(), static_cast<std::size_t>(layout.stride) / 2, channels,
                                     target.width(), target.height(), image, hdrOutputPeakNits);
      } else if (keepsGamut) {
        colorMapper->mapKeepingGamut(mappedPixels.data(), static_cast<std::size_t>(layout.stride) / 2, channels,
                                     target.width(), target.height(), image);
      } else {
        colorMapper->map(mappedPixels.data(), static_cast<std::size_t>(layout.stride) / 2, channels, target.width(),
                         target.height(), image);
      }
    } else {
      image = throughPlanes ? ffmpeg::scaleToImageThroughPlanes(scaler, frame, target, alpha)
                            : ffmpeg::scaleToImage(scaler, frame, target, QImage::Format_RGBA8888);
      if (image.isNull()) return failure(MediaError::Kind::decodeFailed, outOfMemory);
    }
    if (rotation != 0) image = image.transformed(QTransform().rotate(rotation));
    result.image = std::move(image);
    return result;
  }
};

VideoFrameReader::VideoFrameReader(std::unique_ptr<Decoder> decoder) : m_decoder(std::move(decoder)) {}

namespace {

std::atomic<int>& decoderThreadBudgetValue() {
  static std::atomic<int> budget{std::max(1, static_cast<int>(std::thread::hardware_concurrency()))};
  return budget;
}

}  // namespace

int VideoFrameReader::decoderThreadsFor(QSize picture, int budget) {
  const qint64 pixels = qint64(std::max(picture.width(), 0)) * std::max(picture.height(), 0);
  // 320x180 and 640x360 take one, 720p two, 1080p four, 1440p eight, 4K sixteen.
  constexpr qint64 kPixelsPerThread = qint64(1) << 19;
  const qint64 wanted =
      pixels <= 640 * 360 ? 1 : std::max<qint64>(2, (pixels + kPixelsPerThread - 1) / kPixelsPerThread);
  return static_cast<int>(std::clamp<qint64>(wanted, 1, std::clamp(budget, 1, 64)));
}

void VideoFrameReader::setDecoderThreadBudget(int budget) { decoderThreadBudgetValue().store(std::max(budget, 1)); }

int VideoFrameReader::decoderThreadBudget() { return decoderThreadBudgetValue().load(); }

VideoFrameReader::~VideoFrameReader() = default;

MediaResult<std::unique_ptr<VideoFrameReader>> VideoFrameReader::open(const QString& path, const Options& options) {
  // No decoder opens once the work is ending: what would show its frames (a filmstrip, the monitor, a look) is going.
  if (processkeeps::workIsEnding()) {
    return failure(MediaError::Kind::decodeFailed,
                   QStringLiteral("the video of %1 was not opened: the work is ending").arg(path));
  }
  auto opened = ffmpeg::openInput(path);
  if (!opened) {
    logNonFatal(logMedia(), QStringLiteral("Could not open video"), opened.error().description);
    return opened.error();
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->path = path;
  decoder->format = opened.take();
  AVFormatContext* format = decoder->format.get();

  const AVCodec* codec = nullptr;
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (index == AVERROR_DECODER_NOT_FOUND) {
    return failure(MediaError::Kind::decoderUnavailable, QStringLiteral("no decoder for the video of %1").arg(path));
  }
  if (index < 0 || !codec) {
    return failure(MediaError::Kind::noVideoStream, QStringLiteral("%1 has no video stream").arg(path));
  }
  AVStream* stream = format->streams[index];
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;
  }

  decoder->codec.reset(avcodec_alloc_context3(codec));
  if (!decoder->codec) return failure(MediaError::Kind::decodeFailed, QStringLiteral("out of memory for a decoder"));
  int status = avcodec_parameters_to_context(decoder->codec.get(), stream->codecpar);
  if (status >= 0) {
    decoder->codec->pkt_timebase = stream->time_base;
    decoder->codec->thread_count =
        options.threadCount > 0 ? options.threadCount
                                : std::min(decoderThreadsFor(QSize(stream->codecpar->width, stream->codecpar->height),
                                                             decoderThreadBudget()) *
                                               std::clamp(options.threadMultiple, 1, 4),
                                           std::max(decoderThreadBudget(), 1));
    decoder->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    // The decoder's frame threads are its own, not the caller's: they live as long as it does, which a cache keeps.
    const processkeeps::LibraryThreadsStarted decoderThreads;
    status = avcodec_open2(decoder->codec.get(), codec, nullptr);
  }
  if (status < 0) {
    return failure(MediaError::Kind::decoderUnavailable,
                   QStringLiteral("cannot start the %1 decoder for %2: %3")
                       .arg(QString::fromUtf8(codec->name), path, ffmpeg::errorText(status)));
  }

  decoder->streamIndex = index;
  decoder->timeBase = stream->time_base;
  decoder->startPts = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  decoder->forwardWindow = av_rescale_q(1, kForwardDecodeWindow, stream->time_base);
  // No more than the frames the stream reorders: a lead past that is not the reordering (an edit list that starts the
  // presentation inside a group of pictures).
  const AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
  const std::int64_t reordering = rate.num > 0 && rate.den > 0 && stream->codecpar->video_delay > 0
                                      ? av_rescale_q(stream->codecpar->video_delay, av_inv_q(rate), stream->time_base)
                                      : 0;
  for (int i = 0, entries = avformat_index_get_entries_count(stream); i < entries; ++i) {
    const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
    if (!entry || !(entry->flags & AVINDEX_KEYFRAME)) continue;
    decoder->keyframeLead = std::clamp<std::int64_t>(decoder->startPts - entry->timestamp, 0, reordering);
    break;
  }

  decoder->stream = ffmpeg::describeStream(format, stream);
  if (options.applyRotation) decoder->rotation = decoder->stream.rotation;
  decoder->keepDecoded = options.keepDecodedPicture;
  decoder->convertLater = options.keepDecodedPicture && options.convertLater;
  decoder->keepHdrLight = options.keepHdrLight;
  decoder->hdrOutputPeakNits = options.hdrOutputPeakNits;
  decoder->keepWideColour = options.keepWideColour;
  decoder->duration = decoder->stream.duration.isValid() ? decoder->stream.duration : ffmpeg::containerDuration(format);
  return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(decoder)));
}

const QString& VideoFrameReader::path() const { return m_decoder->path; }

const MediaStream& VideoFrameReader::stream() const { return m_decoder->stream; }

RationalTime VideoFrameReader::duration() const { return m_decoder->duration; }

MediaResult<VideoFrame> VideoFrameReader::frame(RationalTime at, QSize maxSize, const WorkStop& stop,
                                                const std::atomic<bool>* hurried) {
  if (!at.isValid() || at < RationalTime(0, 1)) {
    return failure(MediaError::Kind::invalidTime, QStringLiteral("no frame at an invalid or negative time"));
  }
  const std::int64_t offset = streamTicksAt(at, m_decoder->timeBase);
  return m_decoder->frameAt(m_decoder->startPts + offset, maxSize, stop, hurried);
}

MediaResult<VideoFrame> VideoFrameReader::nearbyFrame(RationalTime at, QSize maxSize, const WorkStop& stop,
                                                      const std::atomic<bool>* hurried) {
  if (!at.isValid() || at < RationalTime(0, 1)) {
    return failure(MediaError::Kind::invalidTime, QStringLiteral("no frame at an invalid or negative time"));
  }
  const std::int64_t offset = streamTicksAt(at, m_decoder->timeBase);
  return m_decoder->nearbyAt(m_decoder->startPts + offset, maxSize, stop, hurried);
}

void VideoFrameReader::abandon() { m_decoder->abandoned.store(true); }

MediaResult<std::optional<VideoFrame>> VideoFrameReader::nextFrame(QSize maxSize) { return m_decoder->next(maxSize); }

}  // namespace vorn
