#include "render/export/ExportMediaWriter.h"

#include "platform/image/PixelLoops.h"
#include "platform/media/VideoColorMapper.h"
#include "render/export/ExportSettings.h"
#include "render/export/PlanarYCbCr.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mastering_display_metadata.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vorn {

namespace {

QString libraryError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

struct CodecContextFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct OutputCloser {
  void operator()(AVFormatContext* context) const {
    if (context->pb) avio_closep(&context->pb);
    avformat_free_context(context);
  }
};
struct ScaleFreer {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct BufferPoolFreer {
  // The pool itself goes once the last picture taken from it has gone too.
  void operator()(AVBufferPool* pool) const { av_buffer_pool_uninit(&pool); }
};

using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;

struct ColorTags {
  AVColorPrimaries primaries;
  AVColorTransferCharacteristic transfer;
  AVColorSpace matrix;
  int scaleMatrix;
};

ColorTags colorTags(ExportColorSpace space) {
  switch (space) {
    case ExportColorSpace::sRGB:
      return {AVCOL_PRI_BT709, AVCOL_TRC_IEC61966_2_1, AVCOL_SPC_BT709, SWS_CS_ITU709};
    case ExportColorSpace::rec709:
      // Rec. 709 video is BT.709 in all three: a player reading the sRGB curve here shows another picture.
      return {AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, SWS_CS_ITU709};
    case ExportColorSpace::displayP3:
      return {AVCOL_PRI_SMPTE432, AVCOL_TRC_IEC61966_2_1, AVCOL_SPC_BT709, SWS_CS_ITU709};
    case ExportColorSpace::rec2020HLG:
      return {AVCOL_PRI_BT2020, AVCOL_TRC_ARIB_STD_B67, AVCOL_SPC_BT2020_NCL, SWS_CS_BT2020};
    case ExportColorSpace::rec2020PQ:
      return {AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, SWS_CS_BT2020};
  }
  return {AVCOL_PRI_BT709, AVCOL_TRC_IEC61966_2_1, AVCOL_SPC_BT709, SWS_CS_ITU709};
}

// The layout the encoder is given for `channels`. Six channels are 5.1 (left, right, centre, LFE and
// the two surrounds in that order): the side-surround form where the encoder takes it, else the 5.1 form
// it lists (ALAC knows 5.1 only with back surrounds and refuses the side form). AAC lists no layouts but
// stores only the back form as 5.1; the side form goes into its stream as a layout no reader names.
// Other counts take the default layout, or the first one of that count the encoder lists.
AVChannelLayout channelLayout(const AVCodec* encoder, int channels) {
  AVChannelLayout preferred{};
  if (channels == 6) {
    if (encoder->id == AV_CODEC_ID_AAC) {
      preferred = AV_CHANNEL_LAYOUT_5POINT1_BACK;
    } else {
      preferred = AV_CHANNEL_LAYOUT_5POINT1;
    }
  } else {
    av_channel_layout_default(&preferred, channels);
  }
  if (!encoder->ch_layouts) return preferred;
  const AVChannelLayout* sameCount = nullptr;
  for (const AVChannelLayout* listed = encoder->ch_layouts; listed->nb_channels; ++listed) {
    if (!av_channel_layout_compare(listed, &preferred)) return preferred;
    if (!sameCount && listed->nb_channels == channels) sameCount = listed;
  }
  if (!sameCount) return preferred;
  AVChannelLayout chosen{};
  av_channel_layout_copy(&chosen, sameCount);
  return chosen;
}

std::int32_t toInt32(float value) {
  const double scaled = std::clamp(static_cast<double>(value), -1.0, 1.0) * 2147483647.0;
  return static_cast<std::int32_t>(std::lrint(scaled));
}
std::int16_t toInt16(float value) {
  return static_cast<std::int16_t>(std::lrint(std::clamp(static_cast<double>(value), -1.0, 1.0) * 32767.0));
}

// Whether every pixel of a 32-bit ARGB picture is opaque: premultiplied, such a picture holds the same
// values as unpremultiplied.
bool opaqueArgb32(const QImage& image) {
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
    std::uint32_t alpha = 0xff000000u;
    for (int x = 0; x < width; ++x) alpha &= line[x];
    if (alpha != 0xff000000u) return false;
  }
  return true;
}

// Whether every pixel of a 64-bit RGBA picture is opaque: its premultiplied channels are then its straight ones.
bool opaqueRgba64(const QImage& image) {
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    const auto* line = reinterpret_cast<const std::uint64_t*>(image.constScanLine(y));
    std::uint64_t alpha = 0xffff000000000000ull;
    for (int x = 0; x < width; ++x) alpha &= line[x];
    if (alpha != 0xffff000000000000ull) return false;
  }
  return true;
}

// The picture as the converter reads it straight, when its pixels can be: 32-bit ARGB is B, G, R, A
// in memory on a little-endian machine. Premultiplied pictures qualify when opaque.
std::optional<AVPixelFormat> directPixelFormat(const QImage& image) {
  if constexpr (Q_BYTE_ORDER != Q_LITTLE_ENDIAN) return std::nullopt;
  switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
      return AV_PIX_FMT_BGRA;
    case QImage::Format_ARGB32_Premultiplied:
      if (opaqueArgb32(image)) return AV_PIX_FMT_BGRA;
      return std::nullopt;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
      return AV_PIX_FMT_RGBA;
    default:
      return std::nullopt;
  }
}

// swscale takes 16-bit RGB to narrow-range Y'CbCr deeper than 8 bits as if each 8-bit level spanned 257 of its
// 16-bit codes rather than 256: luma 16·256 + 219·257·E, chroma 128·256 + 224·257·C, where the standards have
// 16·256 + 219·256·E and 128·256 + 224·256·C. Written straight to a 10-bit track that is a gain of 257/256 about
// black and neutral chroma (SDR white in a PQ movie at 208 cd/m² rather than 203); its 16-bit codes themselves
// are exact to the library's rounding. So deep pictures are scaled to the 16-bit form of the track's layout, the
// same planes in the same two bytes a sample, and each sample is taken to the track's depth from there, where our
// own loops do not write the planes (PlanarYCbCr, on little-endian machines).
AVPixelFormat sixteenBitForm(AVPixelFormat format) {
  switch (format) {
    case AV_PIX_FMT_YUV420P10LE:
      return AV_PIX_FMT_YUV420P16LE;
    case AV_PIX_FMT_YUV422P10LE:
      return AV_PIX_FMT_YUV422P16LE;
    case AV_PIX_FMT_YUV444P10LE:
      return AV_PIX_FMT_YUV444P16LE;
    case AV_PIX_FMT_YUVA444P10LE:
      return AV_PIX_FMT_YUVA444P16LE;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// `frame`'s planes, holding swscale's 16-bit codes, brought to the depth of its own layout in place: luma
// 16·2^(d−8) + (Y − 16·256)·2^(d−8)/257 and chroma 128·2^(d−8) + (C − 128·256)·2^(d−8)/257, each rounded; alpha
// (full range) A·(2^d − 1)/65535.
void narrowToDepth(AVFrame& frame) {
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame.format));
  const float step = float(1 << (layout->comp[0].depth - 8));
  for (int c = 0; c < layout->nb_components; ++c) {
    const bool chroma = c == 1 || c == 2;
    const bool alpha = c == 3;
    const int width = chroma ? AV_CEIL_RSHIFT(frame.width, layout->log2_chroma_w) : frame.width;
    const int height = chroma ? AV_CEIL_RSHIFT(frame.height, layout->log2_chroma_h) : frame.height;
    const float black = chroma ? 128.0f : 16.0f;
    const float factor = alpha ? (step * 256.0f - 1.0f) / 65535.0f : step / 257.0f;
    const float offset = alpha ? 0.5f : black * step - black * 256.0f * factor + 0.5f;
    std::uint8_t* plane = frame.data[layout->comp[c].plane];
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint16_t*>(plane + std::ptrdiff_t(y) * frame.linesize[layout->comp[c].plane]);
      pixelloops::scaleSamples16(row, std::size_t(width), factor, offset);
    }
  }
}

// ST 2084's light in cd/m² of every 16-bit PQ code.
const std::vector<float>& pqNitsOfCodes() {
  static const std::vector<float> table = [] {
    std::vector<float> nits(65536);
    for (int code = 0; code < 65536; ++code)
      nits[std::size_t(code)] = float(VideoColorMapper::pqToNits(code / 65535.0));
    return nits;
  }();
  return table;
}

// The light of a frame of PQ codes as HDR10's content light levels count it (CTA-861.3): the brightest of each
// pixel's three channels in cd/m², the most of them and their mean over the frame. `image` holds four channels a
// pixel of 16 bits or of 8, one of them alpha or padding.
ExportMediaWriter::FrameLight pqLightOf(const QImage& image) {
  const std::vector<float>& nits = pqNitsOfCodes();
  const int width = image.width();
  const int height = image.height();
  const bool deep = image.depth() == 64;
  // Qt's 32-bit ARGB is B, G, R, A in memory on a little-endian machine and A, R, G, B on a big-endian one; its
  // RGBA8888 and 64-bit layouts R, G, B, A on both.
  const bool alphaFirst = !deep && Q_BYTE_ORDER != Q_LITTLE_ENDIAN &&
                          (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32 ||
                           image.format() == QImage::Format_ARGB32_Premultiplied);
  const int first = alphaFirst ? 1 : 0;
  unsigned most = 0;
  double sum = 0;
  for (int y = 0; y < height; ++y) {
    float rowSum = 0;
    if (deep) {
      const auto* p = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
      for (int x = 0; x < width; ++x, p += 4) {
        const unsigned code = std::max({p[0], p[1], p[2]});
        most = std::max(most, code);
        rowSum += nits[code];
      }
    } else {
      const std::uint8_t* p = image.constScanLine(y) + first;
      for (int x = 0; x < width; ++x, p += 4) {
        const unsigned code = std::max({p[0], p[1], p[2]}) * 257u;
        most = std::max(most, code);
        rowSum += nits[code];
      }
    }
    sum += rowSum;
  }
  const double pixels = double(width) * double(height);
  return {double(nits[most]), pixels > 0 ? sum / pixels : 0.0};
}

}  // namespace

struct ExportMediaWriter::State {
  std::unique_ptr<AVFormatContext, OutputCloser> format;
  CodecPtr video;
  CodecPtr audio;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  int scaleMatrix = SWS_CS_ITU709;
  // Memory for converted pictures, taken and given back on whichever threads convert and encode them.
  std::unique_ptr<AVBufferPool, BufferPoolFreer> picturePool;
  int pictureLinesizes[4] = {};
  std::unique_ptr<VideoConverter> converter;
  FramePtr audioFrame;
  std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
  std::vector<float> pendingAudio;
  int audioChannels = 0;
  int audioChunk = 1024;
  bool audioSmallLastFrame = true;
  std::int64_t videoFrames = 0;
  std::int64_t videoPackets = 0;
  std::int64_t audioFrames = 0;
  bool headerWritten = false;
  bool finished = false;
  // A PQ movie labelled with the light it holds: the most any pixel and any frame's mean reach over the frames
  // written, unless a frame came whose light was not measured.
  bool labelsLight = false;
  FrameLight contentLight;
  bool lightUnknown = false;

  std::optional<QString> openFile(const char* formatName, const QString& path) {
    AVFormatContext* raw = nullptr;
    const QByteArray encoded = QFile::encodeName(path);
    const int status = avformat_alloc_output_context2(&raw, nullptr, formatName, encoded.constData());
    if (status < 0 || !raw)
      return QStringLiteral("no %1 muxer in this FFmpeg build").arg(QString::fromUtf8(formatName));
    format.reset(raw);
    return std::nullopt;
  }

  std::optional<QString> addAudio(const ExportOptions& options, const Audio& settings, bool movie) {
    const int depth = exportAudioBitDepth(options.audio.bitDepth);
    const char* encoderName = nullptr;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_FLTP;
    std::int64_t bitRate = 0;
    int rawBits = 0;
    ExportAudioCodec codec = options.audio.codec;
    if (movie) codec = movieAudioIsPCM(options) ? ExportAudioCodec::lpcm : ExportAudioCodec::aac;
    switch (codec) {
      case ExportAudioCodec::aac:
        encoderName = "aac";
        sampleFormat = AV_SAMPLE_FMT_FLTP;
        bitRate = movie ? 192000 : (depth == 16 ? 128000 : depth == 24 ? 256000 : 320000);
        break;
      case ExportAudioCodec::lpcm:
        encoderName = depth == 16 ? "pcm_s16le" : depth == 24 ? "pcm_s24le" : "pcm_f32le";
        sampleFormat = depth == 16 ? AV_SAMPLE_FMT_S16 : depth == 24 ? AV_SAMPLE_FMT_S32 : AV_SAMPLE_FMT_FLT;
        rawBits = depth == 24 ? 24 : 0;
        break;
      case ExportAudioCodec::alac:
        encoderName = "alac";
        sampleFormat = depth == 16 ? AV_SAMPLE_FMT_S16P : AV_SAMPLE_FMT_S32P;
        rawBits = depth == 16 ? 16 : 24;
        break;
      case ExportAudioCodec::flac:
        // FLAC carries at most 24 bits in this encoder.
        encoderName = "flac";
        sampleFormat = depth == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
        rawBits = depth == 16 ? 16 : 24;
        break;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder)
      return QStringLiteral("the %1 encoder is not in this FFmpeg build").arg(QString::fromUtf8(encoderName));
    audio.reset(avcodec_alloc_context3(encoder));
    if (!audio) return QStringLiteral("out of memory for the audio encoder");
    audio->sample_rate = settings.sampleRate;
    audio->sample_fmt = sampleFormat;
    audio->time_base = AVRational{1, settings.sampleRate};
    if (bitRate) audio->bit_rate = bitRate;
    if (rawBits) audio->bits_per_raw_sample = rawBits;
    AVChannelLayout layout = channelLayout(encoder, settings.channelCount);
    av_channel_layout_copy(&audio->ch_layout, &layout);
    av_channel_layout_uninit(&layout);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int status = avcodec_open2(audio.get(), encoder, nullptr);
    if (status < 0) return QStringLiteral("cannot start the %1 encoder: %2").arg(encoderName, libraryError(status));
    audioStream = avformat_new_stream(format.get(), nullptr);
    if (!audioStream) return QStringLiteral("cannot add a sound track");
    avcodec_parameters_from_context(audioStream->codecpar, audio.get());
    audioStream->time_base = audio->time_base;
    audioChannels = settings.channelCount;
    const bool variable = encoder->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    audioChunk = (!variable && audio->frame_size > 0) ? audio->frame_size : 1024;
    audioSmallLastFrame = variable || (encoder->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    audioFrame.reset(av_frame_alloc());
    if (!audioFrame) return QStringLiteral("out of memory for sound frames");
    return std::nullopt;
  }

  std::optional<QString> addVideo(const ExportOptions& options, const Video& settings) {
    const char* encoderName = "libx264";
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    const bool deep = options.bitDepth != ExportBitDepth::eight;
    switch (options.encoding) {
      case ExportEncoding::h264:
        encoderName = "libx264";
        break;
      case ExportEncoding::hevc:
        encoderName = "libx265";
        pixelFormat = deep ? AV_PIX_FMT_YUV420P10LE : AV_PIX_FMT_YUV420P;
        break;
      case ExportEncoding::proRes422:
        encoderName = "prores_ks";
        pixelFormat = AV_PIX_FMT_YUV422P10LE;
        break;
      case ExportEncoding::proRes4444:
        encoderName = "prores_ks";
        pixelFormat = options.includeAlpha ? AV_PIX_FMT_YUVA444P10LE : AV_PIX_FMT_YUV444P10LE;
        break;
    }
    const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
      return QStringLiteral("the %1 encoder (%2) is not in this FFmpeg build")
          .arg(QString::fromUtf8(encoderName), encodingLabel(options.encoding));
    }
    if (avformat_query_codec(format->oformat, encoder->id, FF_COMPLIANCE_NORMAL) != 1) {
      return QStringLiteral("%1 video cannot be stored in %2")
          .arg(encodingLabel(options.encoding), containerLabel(options.container));
    }
    video.reset(avcodec_alloc_context3(encoder));
    if (!video) return QStringLiteral("out of memory for the video encoder");
    video->width = settings.width;
    video->height = settings.height;
    video->pix_fmt = pixelFormat;
    video->time_base = AVRational{settings.rateDen, settings.rateNum};
    video->framerate = AVRational{settings.rateNum, settings.rateDen};
    video->sample_aspect_ratio = AVRational{1, 1};
    // As many encoder threads as the machine has; the library's default is one.
    video->thread_count = 0;
    const ColorTags tags = colorTags(options.colorSpace);
    video->color_primaries = tags.primaries;
    video->color_trc = tags.transfer;
    video->colorspace = tags.matrix;
    video->color_range = AVCOL_RANGE_MPEG;
    scaleMatrix = tags.scaleMatrix;
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* encoderOptions = nullptr;
    switch (options.encoding) {
      case ExportEncoding::h264:
        video->bit_rate = exportBitrate(options);
        av_dict_set(&encoderOptions, "profile", "high", 0);
        av_dict_set(&encoderOptions, "x264-params", "log=-1", 0);
        break;
      case ExportEncoding::hevc: {
        video->bit_rate = exportBitrate(options);
        av_dict_set(&encoderOptions, "profile", deep ? "main10" : "main", 0);
        QByteArray params = "log-level=error";
        if (options.writeHDRMetadata && options.colorSpace == ExportColorSpace::rec2020PQ) {
          // The light the movie holds is known once its last frame is drawn, long after the encoder writes its
          // first picture's messages: the label goes in the file's track (addLightLabel), none in the stream
          // rather than a guess.
          params += ":hdr10-opt=1:repeat-headers=1";
        } else if (options.writeHDRMetadata && options.colorSpace == ExportColorSpace::rec2020HLG) {
          params += ":repeat-headers=1";
        }
        av_dict_set(&encoderOptions, "x265-params", params.constData(), 0);
        break;
      }
      case ExportEncoding::proRes422:
        av_dict_set(&encoderOptions, "profile", "standard", 0);
        break;
      case ExportEncoding::proRes4444:
        av_dict_set(&encoderOptions, "profile", "4444", 0);
        if (options.includeAlpha) av_dict_set(&encoderOptions, "alpha_bits", "16", 0);
        break;
    }
    const int status = avcodec_open2(video.get(), encoder, &encoderOptions);
    av_dict_free(&encoderOptions);
    if (status < 0) return QStringLiteral("cannot start the %1 encoder: %2").arg(encoderName, libraryError(status));
    videoStream = avformat_new_stream(format.get(), nullptr);
    if (!videoStream) return QStringLiteral("cannot add a video track");
    avcodec_parameters_from_context(videoStream->codecpar, video.get());
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    if (options.encoding == ExportEncoding::hevc) videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    labelsLight = options.writeHDRMetadata && options.colorSpace == ExportColorSpace::rec2020PQ;
    // Lines start 64-byte aligned, as the converter's vector code prefers; the padding after the last line
    // leaves room for its wide stores.
    if (av_image_fill_linesizes(pictureLinesizes, pixelFormat, settings.width) < 0)
      return QStringLiteral("no picture layout for the video encoder");
    std::ptrdiff_t linesizes[4] = {};
    for (int i = 0; i < 4; ++i) {
      pictureLinesizes[i] = FFALIGN(pictureLinesizes[i], 64);
      linesizes[i] = pictureLinesizes[i];
    }
    std::size_t planeBytes[4] = {};
    if (av_image_fill_plane_sizes(planeBytes, pixelFormat, settings.height, linesizes) < 0)
      return QStringLiteral("no picture layout for the video encoder");
    const std::size_t bytes = planeBytes[0] + planeBytes[1] + planeBytes[2] + planeBytes[3];
    picturePool.reset(av_buffer_pool_init(bytes + 64 + AV_INPUT_BUFFER_PADDING_SIZE, nullptr));
    if (!picturePool) return QStringLiteral("out of memory for video frames");
    return std::nullopt;
  }

  // HDR10's label of the light the movie holds, once every frame is written: its content light levels (MaxCLL,
  // MaxFALL) and a mastering display of BT.2020 primaries and D65 white whose peak is the content's, so that a
  // display that reads only the mastering display's peak still maps the light there is. The QuickTime and MPEG-4
  // muxers write the track's boxes as they finish, from the stream's side data. No label where a frame's light
  // was not measured or no frame came: a label claims nothing it does not know.
  std::optional<QString> addLightLabel() {
    if (!labelsLight || lightUnknown || videoFrames == 0) return std::nullopt;
    const auto level = [](double nits) { return unsigned(std::clamp(std::lround(nits), 0L, 10000L)); };
    const unsigned peak = level(contentLight.peakNits);
    if (peak == 0) return std::nullopt;
    auto* mastering = reinterpret_cast<AVMasteringDisplayMetadata*>(av_stream_new_side_data(
        videoStream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA, sizeof(AVMasteringDisplayMetadata)));
    auto* light = reinterpret_cast<AVContentLightMetadata*>(
        av_stream_new_side_data(videoStream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, sizeof(AVContentLightMetadata)));
    if (!mastering || !light) return QStringLiteral("out of memory for the HDR metadata");
    *mastering = AVMasteringDisplayMetadata{};
    // BT.2020 primaries (red, green, blue) and the D65 white point.
    mastering->display_primaries[0][0] = av_make_q(35400, 50000);
    mastering->display_primaries[0][1] = av_make_q(14600, 50000);
    mastering->display_primaries[1][0] = av_make_q(8500, 50000);
    mastering->display_primaries[1][1] = av_make_q(39850, 50000);
    mastering->display_primaries[2][0] = av_make_q(6550, 50000);
    mastering->display_primaries[2][1] = av_make_q(2300, 50000);
    mastering->white_point[0] = av_make_q(15635, 50000);
    mastering->white_point[1] = av_make_q(16450, 50000);
    mastering->min_luminance = av_make_q(1, 10000);
    mastering->max_luminance = av_make_q(int(peak), 1);
    mastering->has_primaries = 1;
    mastering->has_luminance = 1;
    light->MaxCLL = peak;
    light->MaxFALL = std::min(level(contentLight.averageNits), peak);
    return std::nullopt;
  }

  std::optional<QString> start(const QString& path, AVDictionary* muxerOptions) {
    const QByteArray encoded = QFile::encodeName(path);
    int status = avio_open(&format->pb, encoded.constData(), AVIO_FLAG_WRITE);
    if (status >= 0) status = avformat_write_header(format.get(), &muxerOptions);
    av_dict_free(&muxerOptions);
    if (status < 0) return QStringLiteral("cannot start writing the file: %1").arg(libraryError(status));
    headerWritten = true;
    return std::nullopt;
  }

  std::optional<QString> drain(AVCodecContext* encoder, AVStream* stream) {
    while (true) {
      const int received = avcodec_receive_packet(encoder, packet.get());
      if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return std::nullopt;
      if (received < 0) return QStringLiteral("encoding failed: %1").arg(libraryError(received));
      if (packet->duration == 0 && encoder == video.get()) packet->duration = 1;
      av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(format.get(), packet.get());
      if (written < 0) return QStringLiteral("writing the file failed: %1").arg(libraryError(written));
      if (encoder == video.get()) ++videoPackets;
    }
  }

  std::optional<QString> encodeAudio(int frames) {
    AVFrame* frame = audioFrame.get();
    av_frame_unref(frame);
    frame->nb_samples = frames;
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return QStringLiteral("out of memory for sound frames");
    const float* in = pendingAudio.data();
    const int channels = audioChannels;
    const AVSampleFormat sampleFormat = audio->sample_fmt;
    for (int i = 0; i < frames; ++i) {
      for (int c = 0; c < channels; ++c) {
        const float v = in[static_cast<std::size_t>(i) * channels + c];
        switch (sampleFormat) {
          case AV_SAMPLE_FMT_FLTP:
            reinterpret_cast<float*>(frame->data[c])[i] = v;
            break;
          case AV_SAMPLE_FMT_FLT:
            reinterpret_cast<float*>(frame->data[0])[i * channels + c] = v;
            break;
          case AV_SAMPLE_FMT_S16:
            reinterpret_cast<std::int16_t*>(frame->data[0])[i * channels + c] = toInt16(v);
            break;
          case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<std::int16_t*>(frame->data[c])[i] = toInt16(v);
            break;
          case AV_SAMPLE_FMT_S32:
            reinterpret_cast<std::int32_t*>(frame->data[0])[i * channels + c] = toInt32(v);
            break;
          case AV_SAMPLE_FMT_S32P:
            reinterpret_cast<std::int32_t*>(frame->data[c])[i] = toInt32(v);
            break;
          default:
            return QStringLiteral("unexpected sound sample format");
        }
      }
    }
    frame->pts = audioFrames;
    audioFrames += frames;
    pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + static_cast<std::ptrdiff_t>(frames) * channels);
    const int status = avcodec_send_frame(audio.get(), frame);
    if (status < 0) return QStringLiteral("sound encoding failed: %1").arg(libraryError(status));
    return drain(audio.get(), audioStream);
  }
};

ExportMediaWriter::ExportMediaWriter() : m_state(std::make_unique<State>()) {}
ExportMediaWriter::~ExportMediaWriter() = default;

std::optional<QString> ExportMediaWriter::openMovie(const QString& path, const ExportOptions& options,
                                                    const Video& video, const std::optional<Audio>& audio) {
  const char* formatName = options.container == ExportContainer::mov ? "mov" : "mp4";
  if (auto error = m_state->openFile(formatName, path)) return error;
  if (auto error = m_state->addVideo(options, video)) return error;
  if (audio) {
    if (auto error = m_state->addAudio(options, *audio, true)) return error;
  }
  AVDictionary* muxerOptions = nullptr;
  if (options.fastStart) av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
  if (options.container == ExportContainer::m4v) av_dict_set(&muxerOptions, "brand", "M4V ", 0);
  return m_state->start(path, muxerOptions);
}

std::optional<QString> ExportMediaWriter::openAudio(const QString& path, const ExportOptions& options,
                                                    const Audio& audio) {
  const char* formatName = "ipod";
  if (options.audio.codec == ExportAudioCodec::lpcm) formatName = "wav";
  if (options.audio.codec == ExportAudioCodec::flac) formatName = "flac";
  if (auto error = m_state->openFile(formatName, path)) return error;
  if (auto error = m_state->addAudio(options, audio, false)) return error;
  AVDictionary* muxerOptions = nullptr;
  // WAVE's 32-bit sizes end at 4 GiB; longer files switch to RF64 when finished.
  if (options.audio.codec == ExportAudioCodec::lpcm) av_dict_set(&muxerOptions, "rf64", "auto", 0);
  return m_state->start(path, muxerOptions);
}

struct ExportMediaWriter::VideoConverter::State {
  int width = 0;
  int height = 0;
  AVPixelFormat pixelFormat = AV_PIX_FMT_NONE;
  int scaleMatrix = SWS_CS_ITU709;
  AVBufferPool* pool = nullptr;
  int linesizes[4] = {};
  std::unique_ptr<SwsContext, ScaleFreer> scale;
  AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
  // Whether `scale` writes the 16-bit form of the track's layout (sixteenBitForm), to be brought to its depth.
  bool widened = false;
  bool measuresLight = false;
  // How a deep Y'CbCr track's planes are written from 16-bit frames; none for the other layouts.
  struct Planar {
    PlanarYCbCr coding;
    bool alpha = false;
  };
  std::optional<Planar> planar;
};

ExportMediaWriter::VideoConverter::VideoConverter(const ExportMediaWriter& writer)
    : m_state(std::make_unique<State>()) {
  const ExportMediaWriter::State& w = *writer.m_state;
  if (!w.video || !w.picturePool) return;
  m_state->width = w.video->width;
  m_state->height = w.video->height;
  m_state->pixelFormat = w.video->pix_fmt;
  m_state->scaleMatrix = w.scaleMatrix;
  m_state->measuresLight = w.labelsLight;
  m_state->pool = w.picturePool.get();
  std::copy(std::begin(w.pictureLinesizes), std::end(w.pictureLinesizes), std::begin(m_state->linesizes));
  if (sixteenBitForm(m_state->pixelFormat) != AV_PIX_FMT_NONE) {
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(m_state->pixelFormat);
    State::Planar planar;
    const bool bt2020 = m_state->scaleMatrix == SWS_CS_BT2020;
    planar.coding.kr = bt2020 ? 0.2627 : 0.2126;
    planar.coding.kb = bt2020 ? 0.0593 : 0.0722;
    planar.coding.depth = layout->comp[0].depth;
    planar.coding.chromaShiftX = layout->log2_chroma_w;
    planar.coding.chromaShiftY = layout->log2_chroma_h;
    planar.alpha = layout->flags & AV_PIX_FMT_FLAG_ALPHA;
    m_state->planar = planar;
  }
}

ExportMediaWriter::VideoConverter::~VideoConverter() = default;

std::variant<ExportMediaWriter::VideoPicture, QString> ExportMediaWriter::VideoConverter::convert(const QImage& image) {
  State& s = *m_state;
  if (!s.pool) return QStringLiteral("the file has no video track");
  const bool deep = image.format() == QImage::Format_RGBA64 || image.format() == QImage::Format_RGBA64_Premultiplied;
  // The compositor's opaque pictures go to the converter as they are: a copy into RGBA first costs a
  // second pass over every frame for the same result.
  // So do its deep ones (R, G, B, A in 16 bits each, little-endian): Qt's conversion to straight colour made a fresh
  // picture of every frame, whose pages the system then zeroed, for the same pixels.
  // A deep frame for a deep Y'CbCr track goes to its planes by our own loops, premultiplied or not, in one pass:
  // swscale's RGBA64 input looks the layout up for every pixel, and with the samples then brought to the track's
  // depth took most of what a deep export costs more than ffmpeg's same chain.
  const bool toPlanes = deep && Q_BYTE_ORDER == Q_LITTLE_ENDIAN && s.planar;
  const bool deepAsItIs = !toPlanes && deep && Q_BYTE_ORDER == Q_LITTLE_ENDIAN &&
                          (image.format() == QImage::Format_RGBA64 ||
                           (image.format() == QImage::Format_RGBA64_Premultiplied && opaqueRgba64(image)));
  const std::optional<AVPixelFormat> direct = deep ? std::nullopt : directPixelFormat(image);
  const QImage source = direct || deepAsItIs || toPlanes
                            ? image
                            : image.convertToFormat(deep ? QImage::Format_RGBA64 : QImage::Format_RGBA8888);
  if (source.width() != s.width || source.height() != s.height) {
    return QStringLiteral("frame of %1×%2 for a %3×%4 movie")
        .arg(source.width())
        .arg(source.height())
        .arg(s.width)
        .arg(s.height);
  }
  const AVPixelFormat sourceFormat = direct ? *direct : deep ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGBA;
  if (!toPlanes && (!s.scale || s.sourceFormat != sourceFormat)) {
    const AVPixelFormat wide = deep ? sixteenBitForm(s.pixelFormat) : AV_PIX_FMT_NONE;
    s.widened = wide != AV_PIX_FMT_NONE;
    s.scale.reset(sws_getContext(source.width(), source.height(), sourceFormat, s.width, s.height,
                                 s.widened ? wide : s.pixelFormat, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                 nullptr, nullptr, nullptr));
    if (!s.scale) return QStringLiteral("no pixel conversion to the encoder's format");
    sws_setColorspaceDetails(s.scale.get(), sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(s.scaleMatrix),
                             0, 0, 1 << 16, 1 << 16);
    s.sourceFormat = sourceFormat;
  }
  FramePtr frame(av_frame_alloc());
  if (!frame) return QStringLiteral("out of memory for video frames");
  frame->format = s.pixelFormat;
  frame->width = s.width;
  frame->height = s.height;
  frame->buf[0] = av_buffer_pool_get(s.pool);
  if (!frame->buf[0]) return QStringLiteral("out of memory for video frames");
  // The buffer's start is aligned as the allocator's are; the first line is put on the next 64 bytes.
  std::uint8_t* first = frame->buf[0]->data + ((64 - reinterpret_cast<std::uintptr_t>(frame->buf[0]->data) % 64) % 64);
  std::copy(std::begin(s.linesizes), std::end(s.linesizes), frame->linesize);
  if (av_image_fill_pointers(frame->data, s.pixelFormat, s.height, first, frame->linesize) < 0)
    return QStringLiteral("no picture layout for the video encoder");
  if (toPlanes) {
    const auto samples = [](std::uint8_t* plane) { return reinterpret_cast<std::uint16_t*>(plane); };
    PlanarYCbCr::Planes planes{samples(frame->data[0]), frame->linesize[0] / 2, samples(frame->data[1]),
                               samples(frame->data[2]), frame->linesize[1] / 2};
    if (s.planar->alpha) {
      planes.alpha = samples(frame->data[3]);
      planes.alphaStride = frame->linesize[3] / 2;
    }
    s.planar->coding.write(reinterpret_cast<const std::uint16_t*>(source.constBits()), source.bytesPerLine() / 2,
                           s.width, s.height, source.format() == QImage::Format_RGBA64_Premultiplied, planes);
  } else {
    const std::uint8_t* planes[1] = {source.constBits()};
    const int strides[1] = {static_cast<int>(source.bytesPerLine())};
    sws_scale(s.scale.get(), planes, strides, 0, source.height(), frame->data, frame->linesize);
    if (s.widened) narrowToDepth(*frame);
  }
  VideoPicture picture(std::shared_ptr<const AVFrame>(frame.release(), FrameFreer()));
  if (s.measuresLight) picture.m_light = pqLightOf(source);
  return picture;
}

std::variant<ExportMediaWriter::VideoPicture, QString> ExportMediaWriter::VideoConverter::convert(
    const QImage& image, const std::shared_ptr<const AVFrame>& decoded, int decodedMatrix) {
  const State& s = *m_state;
  if (decoded && takesAsItIs(*decoded, decodedMatrix) &&
      (image.isNull() || (image.width() == s.width && image.height() == s.height && image.depth() == 32))) {
    return VideoPicture(decoded);
  }
  return convert(image);
}

bool ExportMediaWriter::VideoConverter::takesAsItIs(const AVFrame& decoded, int decodedMatrix) const {
  const State& s = *m_state;
  // The decoded picture holds what converting its picture back would give, less the rounding of the way there
  // and back: 8-bit 4:2:0 in limited range, the matrix the track's conversion uses, at the movie's size.
  return s.pool && decoded.format == s.pixelFormat && s.pixelFormat == AV_PIX_FMT_YUV420P && decoded.width == s.width &&
         decoded.height == s.height && decodedMatrix == s.scaleMatrix;
}

std::optional<QString> ExportMediaWriter::writeVideo(const QImage& image) {
  State& s = *m_state;
  if (!s.video) return QStringLiteral("the file has no video track");
  if (!s.converter) s.converter = std::make_unique<VideoConverter>(*this);
  std::variant<VideoPicture, QString> converted = s.converter->convert(image);
  if (const QString* error = std::get_if<QString>(&converted)) return *error;
  return writeVideo(std::get<VideoPicture>(converted));
}

std::optional<QString> ExportMediaWriter::writeVideo(const VideoPicture& picture) {
  State& s = *m_state;
  if (!s.video) return QStringLiteral("the file has no video track");
  if (picture.isNull()) return QStringLiteral("no picture to encode");
  // A reference of its own: the picture may be shown by several frames, each with its own time.
  FramePtr frame(av_frame_clone(picture.m_frame.get()));
  if (!frame) return QStringLiteral("out of memory for video frames");
  if (frame->format != s.video->pix_fmt || frame->width != s.video->width || frame->height != s.video->height)
    return QStringLiteral("a picture converted for another movie");
  frame->pts = s.videoFrames;
  frame->color_primaries = s.video->color_primaries;
  frame->color_trc = s.video->color_trc;
  frame->colorspace = s.video->colorspace;
  frame->color_range = s.video->color_range;
  const int status = avcodec_send_frame(s.video.get(), frame.get());
  if (status < 0) return QStringLiteral("video encoding failed: %1").arg(libraryError(status));
  ++s.videoFrames;
  if (s.labelsLight) {
    if (picture.m_light) {
      s.contentLight.peakNits = std::max(s.contentLight.peakNits, picture.m_light->peakNits);
      s.contentLight.averageNits = std::max(s.contentLight.averageNits, picture.m_light->averageNits);
    } else {
      s.lightUnknown = true;
    }
  }
  return s.drain(s.video.get(), s.videoStream);
}

std::optional<QString> ExportMediaWriter::writeAudio(const float* interleaved, int frameCount) {
  State& s = *m_state;
  if (!s.audio) return QStringLiteral("the file has no sound track");
  s.pendingAudio.insert(s.pendingAudio.end(), interleaved,
                        interleaved + static_cast<std::size_t>(frameCount) * s.audioChannels);
  while (s.pendingAudio.size() >= static_cast<std::size_t>(s.audioChunk) * s.audioChannels) {
    if (auto error = s.encodeAudio(s.audioChunk)) return error;
  }
  return std::nullopt;
}

std::optional<QString> ExportMediaWriter::finish() {
  State& s = *m_state;
  if (s.finished) return std::nullopt;
  s.finished = true;
  if (!s.headerWritten) return QStringLiteral("the file was never started");
  if (s.audio) {
    if (!s.pendingAudio.empty()) {
      int frames = static_cast<int>(s.pendingAudio.size() / s.audioChannels);
      if (!s.audioSmallLastFrame) {
        s.pendingAudio.resize(static_cast<std::size_t>(s.audioChunk) * s.audioChannels, 0.0f);
        frames = s.audioChunk;
      }
      if (auto error = s.encodeAudio(frames)) return error;
    }
    avcodec_send_frame(s.audio.get(), nullptr);
    if (auto error = s.drain(s.audio.get(), s.audioStream)) return error;
  }
  if (s.video) {
    avcodec_send_frame(s.video.get(), nullptr);
    if (auto error = s.drain(s.video.get(), s.videoStream)) return error;
  }
  if (auto error = s.addLightLabel()) return error;
  int status = av_write_trailer(s.format.get());
  if (status < 0) return QStringLiteral("cannot finish the file: %1").arg(libraryError(status));
  status = avio_closep(&s.format->pb);
  if (status < 0) return QStringLiteral("cannot finish the file: %1").arg(libraryError(status));
  return std::nullopt;
}

std::int64_t ExportMediaWriter::videoFramesWritten() const { return m_state->videoPackets; }
std::int64_t ExportMediaWriter::audioFramesWritten() const { return m_state->audioFrames; }

}  // namespace vorn
