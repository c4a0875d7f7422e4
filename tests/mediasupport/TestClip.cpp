/*
 * Generates video clips whose frames can be told apart after decoding, and reads the frame's
 * identity back from a decoded picture. Frames are drawn either by the recipe's pixel functions or
 * as a solid colour derived from the frame number, optionally with moving texture around it. They
 * are then encoded, stamped in the stream's time base and muxed, with silent audio or repeated
 * copies on request. Two identity schemes exist, a cycle of 27 colours and a row of black and
 * white bars, and each has a drawing half and a reading half that must stay in step.
 */
#include "mediasupport/TestClip.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vorn::test {

namespace {

// Three levels in three channels make 27 colours. Neighbouring levels lie 98 apart, so a match
// within a tolerance below 49 is unambiguous.
constexpr int kLevels[3] = {30, 128, 226};

QString errorText(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof buffer);
  return QString::fromUtf8(buffer);
}

struct Yuv {
  int y, u, v;
};

// Studio-range BT.601, the convention decoders assume for untagged small pictures.
Yuv toYuv(const QColor& color) {
  // The weights already include the studio scaling: white gives Y = 16 + 219 = 235 with both
  // chroma codes at 128.
  const double r = color.redF(), g = color.greenF(), b = color.blueF();
  return Yuv{static_cast<int>(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b)),
             static_cast<int>(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b)),
             static_cast<int>(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b))};
}

// Studio-range Y'CbCr of `color` with the luma weights of `matrix`.
Yuv toYuv(const QColor& color, TestClipRecipe::Matrix matrix) {
  if (matrix == TestClipRecipe::Matrix::bt601) return toYuv(color);
  const double kr = 0.2126, kb = 0.0722, kg = 1 - kr - kb;
  const double r = color.redF(), g = color.greenF(), b = color.blueF();
  const double y = kr * r + kg * g + kb * b;
  // The divisors scale chroma to -0.5..0.5. Pure blue has y = 0.0722, so cb = 0.9278 / 1.8556 =
  // 0.5 and its code is 128 + 112 = 240.
  const double cb = (b - y) / (2 * (1 - kb)), cr = (r - y) / (2 * (1 - kr));
  return Yuv{static_cast<int>(std::lround(16 + 219 * y)), static_cast<int>(std::lround(128 + 224 * cb)),
             static_cast<int>(std::lround(128 + 224 * cr))};
}

// The line size counts bytes, so the row is found on the byte pointer before the cast, while `x`
// counts samples. Only 8-bit values are clamped; a wide value must already fit its depth.
void storeSample(AVFrame* frame, int plane, int x, int y, int value, bool wide) {
  uint8_t* row = frame->data[plane] + y * frame->linesize[plane];
  if (wide) {
    reinterpret_cast<uint16_t*>(row)[x] = static_cast<uint16_t>(value);
  } else {
    row[x] = static_cast<uint8_t>(std::clamp(value, 0, 255));
  }
}

// Frames drawn by the clip description's own pixel functions in the frame's layout, each chroma sample from the
// first pixel it covers (the even pixels of 4:2:0).
void fillFrame(AVFrame* frame, int index, const TestClipRecipe& desc) {
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
  const int depth = layout->comp[0].depth;
  const bool wide = depth > 8;
  // Pixels per chroma sample in each direction: 2 and 2 for 4:2:0, 1 and 1 for 4:4:4.
  const int across = 1 << layout->log2_chroma_w, down = 1 << layout->log2_chroma_h;
  for (int y = 0; y < frame->height; ++y) {
    for (int x = 0; x < frame->width; ++x) {
      int codes[3];
      // Codes from pixelCodes are stored as given, so they must be in the frame's own bit depth.
      // Colours from pixel become 8-bit codes first and are shifted up: 235 becomes 940 in a
      // 10-bit frame.
      if (desc.pixelCodes) {
        const std::array<int, 3> given = desc.pixelCodes(index, x, y);
        std::copy(given.begin(), given.end(), codes);
      } else {
        const Yuv yuv = toYuv(desc.pixel(index, x, y), desc.matrix);
        codes[0] = yuv.y << (depth - 8);
        codes[1] = yuv.u << (depth - 8);
        codes[2] = yuv.v << (depth - 8);
      }
      storeSample(frame, 0, x, y, codes[0], wide);
      if (x % across == 0 && y % down == 0) {
        storeSample(frame, 1, x / across, y / down, codes[1], wide);
        storeSample(frame, 2, x / across, y / down, codes[2], wide);
      }
    }
  }
}

// Expects an 8-bit 4:2:0 frame: one byte per sample and chroma planes of half the width and
// height.
void fillFrame(AVFrame* frame, int index, bool texture) {
  const Yuv solid = toYuv(testClipColor(index));
  for (int y = 0; y < frame->height; ++y) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    for (int x = 0; x < frame->width; ++x) {
      // With texture on, the top left 64 by 64 pixels keep the solid colour, so the frame can
      // still be identified there.
      if (texture && (x >= 64 || y >= 64)) {
        // Hashes blocks of 8 by 8 pixels to a brightness step. Adding index * 6 to x shifts the
        // pattern 6 pixels to the left per frame, giving the encoder motion to code.
        const unsigned cell = static_cast<unsigned>(((x + index * 6) >> 3) * 73856093u ^ (y >> 3) * 19349663u);
        // At most 127 + 95 = 222, so the sum never wraps in a byte.
        row[x] = static_cast<uint8_t>(((x + y + index * 4) & 0x7f) + (cell % 96));
      } else {
        row[x] = static_cast<uint8_t>(solid.y);
      }
    }
  }
  for (int y = 0; y < frame->height / 2; ++y) {
    uint8_t* u = frame->data[1] + y * frame->linesize[1];
    uint8_t* v = frame->data[2] + y * frame->linesize[2];
    for (int x = 0; x < frame->width / 2; ++x) {
      // 32 chroma samples cover the same 64 pixels as the luma patch; the two bounds must change
      // together.
      const bool patch = !texture || (x < 32 && y < 32);
      u[x] = static_cast<uint8_t>(patch ? solid.u : 128 + ((x * 2 + index) & 31) - 16);
      // The mask yields 0 to 31 even for a negative operand (-1 & 31 is 31), so the textured codes
      // stay within 112 to 143.
      v[x] = static_cast<uint8_t>(patch ? solid.v : 128 + ((y * 2 - index) & 31) - 16);
    }
  }
}

}  // namespace

// The picture's RGB numbers are not converted to the wider primaries, only labelled with them.
// FFV1 is lossless and full chroma keeps a sample per pixel, so just the rounding to Y'CbCr codes
// alters the numbers.
TestClipRecipe displayP3ClipOf(const QImage& numbers, int frameCount, int framesPerSecond) {
  TestClipRecipe recipe;
  recipe.codec = QStringLiteral("ffv1");
  recipe.size = numbers.size();
  recipe.frameCount = frameCount;
  recipe.framesPerSecond = framesPerSecond;
  recipe.matrix = TestClipRecipe::Matrix::bt709;
  recipe.primaries = AVCOL_PRI_SMPTE432;
  recipe.fullChroma = true;
  const QImage pixels = numbers.convertToFormat(QImage::Format_RGB32);
  // The lambda holds its own QImage, so the recipe may outlive `numbers`.
  recipe.pixel = [pixels](int, int x, int y) { return pixels.pixelColor(x, y); };
  return recipe;
}

QColor testClipColor(int index) {
  // The remainder of a negative index is negative in C++; adding 27 brings it back into range, so
  // -1 gives 26.
  const int i = ((index % 27) + 27) % 27;
  // The index's base 3 digits pick the levels, red lowest: 5 is 2 + 1 * 3, which gives (226, 128,
  // 30).
  return QColor(kLevels[i % 3], kLevels[(i / 3) % 3], kLevels[(i / 9) % 3]);
}

// Returns the first colour within tolerance in every channel, or -1. The colours repeat after 27
// frames, so frames 3 and 30 both read as 3.
int testClipIndexOf(const QColor& color, int tolerance) {
  for (int i = 0; i < 27; ++i) {
    const QColor candidate = testClipColor(i);
    if (std::abs(candidate.red() - color.red()) <= tolerance &&
        std::abs(candidate.green() - color.green()) <= tolerance &&
        std::abs(candidate.blue() - color.blue()) <= tolerance) {
      return i;
    }
  }
  return -1;
}

std::function<QColor(int index, int x, int y)> numberedFrames(int width) {
  return [width](int index, int x, int) {
    // Splits the width into equal bars, the most significant bit at the left, so frame 1 has just
    // its last bar white. The clamp keeps columns outside the width in the end bars.
    const int bit = std::clamp(x * kFrameNumberBits / std::max(width, 1), 0, kFrameNumberBits - 1);
    return (index >> (kFrameNumberBits - 1 - bit)) & 1 ? QColor(Qt::white) : QColor(Qt::black);
  };
}

int frameNumberOf(const QImage& image) {
  if (image.isNull()) return -1;
  int index = 0;
  for (int bit = 0; bit < kFrameNumberBits; ++bit) {
    // Samples the middle of each bar, away from edges that scaling or compression may blur. It
    // depends only on the picture's own width, so a scaled picture reads the same.
    const int x = (2 * bit + 1) * image.width() / (2 * kFrameNumberBits);
    const int level = qGray(image.pixel(x, image.height() / 2));
    // A middling grey is neither black nor white, as when two frames are blended; the number is
    // refused rather than guessed.
    if (level > 64 && level < 192) return -1;
    index = index * 2 + (level >= 192 ? 1 : 0);
  }
  return index;
}

bool hasEncoder(const QString& codec) { return avcodec_find_encoder_by_name(codec.toUtf8().constData()) != nullptr; }

// Returns an empty string on success, otherwise what failed first. A file already begun is not
// removed on failure.
QString writeTestClip(const QString& path, const TestClipRecipe& desc) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name(desc.codec.toUtf8().constData());
  if (!codec) return QStringLiteral("no encoder %1").arg(desc.codec);

  AVFormatContext* rawFormat = nullptr;
  const QByteArray encodedPath = path.toUtf8();
  int status = avformat_alloc_output_context2(&rawFormat, nullptr, nullptr, encodedPath.constData());
  if (status < 0) return QStringLiteral("no container for %1: %2").arg(path, errorText(status));
  const auto closeFormat = [](AVFormatContext* format) {
    if (format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  };
  std::unique_ptr<AVFormatContext, decltype(closeFormat)> format(rawFormat, closeFormat);

  const auto freeCodec = [](AVCodecContext* context) { avcodec_free_context(&context); };
  std::unique_ptr<AVCodecContext, decltype(freeCodec)> encoder(avcodec_alloc_context3(codec), freeCodec);
  encoder->width = desc.size.width();
  encoder->height = desc.size.height();
  // An explicit pixel format wins over fullChroma and bitDepth, which only choose among the four
  // planar formats here.
  encoder->pix_fmt = desc.pixelFormat >= 0 ? static_cast<AVPixelFormat>(desc.pixelFormat)
                     : desc.fullChroma     ? (desc.bitDepth > 8 ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV444P)
                     : desc.bitDepth > 8   ? AV_PIX_FMT_YUV420P10
                                           : AV_PIX_FMT_YUV420P;
  // One tick is one frame, which lets the frame number serve as its timestamp. A rate of 30000
  // with a divisor of 1001 gives a tick of 1001/30000 s.
  encoder->time_base = AVRational{desc.frameRateDivisor, desc.framesPerSecond};
  encoder->framerate = AVRational{desc.framesPerSecond, desc.frameRateDivisor};
  if (desc.sampleAspect != QSize(1, 1)) {
    encoder->sample_aspect_ratio = AVRational{desc.sampleAspect.width(), desc.sampleAspect.height()};
  }
  encoder->gop_size = desc.keyframeInterval;
  encoder->max_b_frames = desc.bFrames;
  // A quarter of a bit per pixel: 1920x1080 at 30 frames per second gives 15552000 bits per
  // second. The cast comes first so that the product is computed in 64 bits.
  encoder->bit_rate =
      static_cast<int64_t>(desc.size.width()) * desc.size.height() * desc.framesPerSecond / desc.frameRateDivisor / 4;
  const AVColorRange range = desc.fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  // An HDR transfer sets the BT.2020 tags whatever tagColor and matrix say. An SDR clip without
  // tagColor leaves these fields unset, so decoders must assume a convention.
  if (desc.transfer != TestClipRecipe::Transfer::sdr) {
    encoder->color_range = range;
    encoder->colorspace = AVCOL_SPC_BT2020_NCL;
    encoder->color_primaries = AVCOL_PRI_BT2020;
    encoder->color_trc = desc.transfer == TestClipRecipe::Transfer::pq ? AVCOL_TRC_SMPTE2084 : AVCOL_TRC_ARIB_STD_B67;
  } else if (desc.tagColor) {
    const bool bt709 = desc.matrix == TestClipRecipe::Matrix::bt709;
    encoder->color_range = range;
    encoder->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    encoder->color_primaries = static_cast<AVColorPrimaries>(desc.primaries);
    encoder->color_trc = desc.sdrTransfer ? static_cast<AVColorTransferCharacteristic>(desc.sdrTransfer)
                         : bt709          ? AVCOL_TRC_BT709
                                          : AVCOL_TRC_SMPTE170M;
  }
  encoder->thread_count = 0;
  // Containers with this flag keep the codec's setup data in their header rather than in the
  // packets. The encoder must be told before it is opened.
  if (format->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (desc.codec == QStringLiteral("libx264")) {
    av_opt_set(encoder->priv_data, "preset", desc.texture && !desc.quickestEncode ? "veryfast" : "ultrafast", 0);
    av_opt_set(encoder->priv_data, "x264-params", "log=-1", 0);
  }
  if (desc.codec == QStringLiteral("libx265") && desc.quickestEncode) {
    av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
    av_opt_set(encoder->priv_data, "x265-params", "log-level=none", 0);
  }
  status = avcodec_open2(encoder.get(), codec, nullptr);
  if (status < 0) return QStringLiteral("cannot open encoder %1: %2").arg(desc.codec, errorText(status));

  AVStream* stream = avformat_new_stream(format.get(), nullptr);
  // Copied after the open, because opening may fill in the setup data that the muxer needs.
  avcodec_parameters_from_context(stream->codecpar, encoder.get());
  stream->time_base = encoder->time_base;
  stream->sample_aspect_ratio = encoder->sample_aspect_ratio;
  if (desc.transfer != TestClipRecipe::Transfer::sdr && desc.contentLightLevel > 0) {
    std::size_t bytes = 0;
    AVContentLightMetadata* levels = av_content_light_metadata_alloc(&bytes);
    if (!levels) return QStringLiteral("out of memory");
    levels->MaxCLL = unsigned(desc.contentLightLevel);
    // On success the stream owns the block and frees it; only after a failure is it still ours to
    // free.
    if (av_stream_add_side_data(stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, reinterpret_cast<uint8_t*>(levels), bytes) <
        0) {
      av_free(levels);
      return QStringLiteral("out of memory");
    }
  }
  if (desc.rotation != 0) {
    auto* matrix =
        reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, sizeof(int32_t) * 9));
    if (!matrix) return QStringLiteral("out of memory");
    // Set as a clockwise turn; read back (as phones write it) as the negative counter-clockwise one.
    av_display_rotation_set(matrix, desc.rotation);
  }

  // PCM needs no encoder: each packet is raw samples, one video frame's worth.
  constexpr int kSampleRate = 48000;
  AVStream* audio = nullptr;
  if (desc.withAudio) {
    audio = avformat_new_stream(format.get(), nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_S16LE;
    audio->codecpar->sample_rate = kSampleRate;
    audio->codecpar->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    audio->codecpar->bits_per_coded_sample = 16;
    audio->codecpar->block_align = 4;
    audio->time_base = AVRational{1, kSampleRate};
  }
  status = avio_open(&format->pb, encodedPath.constData(), AVIO_FLAG_WRITE);
  if (status < 0) return QStringLiteral("cannot create %1: %2").arg(path, errorText(status));
  AVDictionary* muxerOptions = nullptr;
  if (desc.indexFirst) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  // The muxer takes the options it knows out of the dictionary; what is left has to be freed
  // whether or not the call succeeds.
  status = avformat_write_header(format.get(), &muxerOptions);
  av_dict_free(&muxerOptions);
  if (status < 0) return QStringLiteral("cannot write the header of %1: %2").arg(path, errorText(status));
  // Only now: writing the header may change the stream's time base.
  const int64_t videoOffset = std::llround(desc.startSeconds * stream->time_base.den / stream->time_base.num);

  const auto freeFrame = [](AVFrame* frame) { av_frame_free(&frame); };
  std::unique_ptr<AVFrame, decltype(freeFrame)> frame(av_frame_alloc(), freeFrame);
  frame->format = encoder->pix_fmt;
  frame->width = encoder->width;
  frame->height = encoder->height;
  av_frame_get_buffer(frame.get(), 0);
  const auto freePacket = [](AVPacket* packet) { av_packet_free(&packet); };
  std::unique_ptr<AVPacket, decltype(freePacket)> packet(av_packet_alloc(), freePacket);
  // Only video packets are kept for the copies, so audio would stop after the first run.
  if (desc.repeats > 1 && desc.withAudio) return QStringLiteral("a repeated clip carries no audio");
  // The packets written, in order, for the copies after the first.
  std::vector<std::unique_ptr<AVPacket, decltype(freePacket)>> written;

  const auto drain = [&]() -> QString {
    while (true) {
      const int received = avcodec_receive_packet(encoder.get(), packet.get());
      // Neither code is a failure: EAGAIN means the encoder wants another frame first, and EOF
      // that it has been flushed and is empty.
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return QString();
      if (received < 0) return QStringLiteral("encoding failed: %1").arg(errorText(received));
      // Every frame lasts one tick of the frame rate; encoders leave it unset, and a last frame without
      // a duration falls outside the movie's edit list and is never shown.
      if (packet->duration == 0) packet->duration = 1;
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->pts += videoOffset;
      packet->dts += videoOffset;
      packet->stream_index = stream->index;
      if (desc.repeats > 1) {
        // Kept before the write, which takes over the packet's reference and blanks it. The clone
        // already carries stream ticks and the start offset.
        written.emplace_back(av_packet_clone(packet.get()), freePacket);
        if (!written.back()) return QStringLiteral("out of memory");
      }
      const int wrote = av_interleaved_write_frame(format.get(), packet.get());
      if (wrote < 0) return QStringLiteral("writing failed: %1").arg(errorText(wrote));
    }
  };

  for (int i = 0; i < desc.frameCount; ++i) {
    if (audio) {
      // Both ends are computed from the frame number, so rounding never adds up. At 30000/1001
      // frames per second a frame lasts 1601.6 samples: the first gets 1602 and the second, from
      // 1602 to 3203, gets 1601.
      const int64_t firstSample = av_rescale_q(i, encoder->time_base, AVRational{1, kSampleRate});
      const int samplesPerFrame =
          static_cast<int>(av_rescale_q(i + 1, encoder->time_base, AVRational{1, kSampleRate}) - firstSample);
      // Four bytes per sample pair: two channels of 16 bits.
      if (av_new_packet(packet.get(), samplesPerFrame * 4) < 0) return QStringLiteral("out of memory");
      std::fill(packet->data, packet->data + packet->size, uint8_t{0});
      packet->pts = packet->dts = firstSample + std::llround(desc.startSeconds * kSampleRate);
      packet->duration = samplesPerFrame;
      packet->stream_index = audio->index;
      av_packet_rescale_ts(packet.get(), AVRational{1, kSampleRate}, audio->time_base);
      status = av_interleaved_write_frame(format.get(), packet.get());
      if (status < 0) return QStringLiteral("writing audio failed: %1").arg(errorText(status));
    }
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame a
    // buffer of its own then, so that drawing does not alter a queued picture.
    av_frame_make_writable(frame.get());
    if (desc.pixel || desc.pixelCodes) {
      fillFrame(frame.get(), i, desc);
    } else {
      fillFrame(frame.get(), i, desc.texture);
    }
    frame->pts = i;
    status = avcodec_send_frame(encoder.get(), frame.get());
    if (status < 0) return QStringLiteral("encoding failed: %1").arg(errorText(status));
    if (QString error = drain(); !error.isEmpty()) return error;
  }
  // A null frame starts the flush. Encoders hold frames back, for B-frames or lookahead, and
  // without this drain the clip would lose its end.
  avcodec_send_frame(encoder.get(), nullptr);
  if (QString error = drain(); !error.isEmpty()) return error;
  // Each copy a whole run of frames later; its first packet is the stream's first keyframe, so the decoder starts
  // afresh at each copy's start.
  const int64_t copySpan = av_rescale_q(desc.frameCount, encoder->time_base, stream->time_base);
  // With 25 frames at 25 per second and a time base of 1/12800 the span is 12800 ticks, so the
  // second copy after the first run moves by 25600.
  for (int copy = 1; copy < desc.repeats; ++copy) {
    for (const auto& original : written) {
      // A clone has its own timestamps but shares the data, so the original stays unshifted for
      // the next copy.
      std::unique_ptr<AVPacket, decltype(freePacket)> again(av_packet_clone(original.get()), freePacket);
      if (!again) return QStringLiteral("out of memory");
      again->pts += copy * copySpan;
      again->dts += copy * copySpan;
      status = av_interleaved_write_frame(format.get(), again.get());
      if (status < 0) return QStringLiteral("writing failed: %1").arg(errorText(status));
    }
  }
  // Must follow the last packet and come before the file is closed: it flushes packets still
  // queued for interleaving, and containers such as MP4 write their index here.
  status = av_write_trailer(format.get());
  if (status < 0) return QStringLiteral("cannot finish %1: %2").arg(path, errorText(status));
  return QString();
}

}  // namespace vorn::test
