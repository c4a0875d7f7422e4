#include "render/export/ImageExporter.h"

#include "platform/image/HeifPicture.h"
#include "render/export/ExportError.h"
#include "render/export/ExportOutputFile.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

namespace vorn {

namespace {

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// The PNG writer's quality for zlib's fastest level. The pixels are the same at every level; the default level costs
// a photograph's frame about four times as much for some 7% fewer bytes (a camera's grain hardly compresses), and a
// frame drawn for the agent's render_frame pays it at every call.
constexpr int kPngQuality = 80;

QImage overBlack(const QImage& image, QImage::Format format) {
  QImage result(image.size(), format);
  result.fill(Qt::black);
  QPainter painter(&result);
  painter.drawImage(0, 0, image);
  painter.end();
  return result;
}

}  // namespace

QColorSpace ImageExporter::profileSpace(ExportImageColorProfile profile) {
  switch (profile) {
    case ExportImageColorProfile::sRGB:
      return QColorSpace(QColorSpace::SRgb);
    case ExportImageColorProfile::displayP3:
      return QColorSpace(QColorSpace::DisplayP3);
    case ExportImageColorProfile::rec2020:
      // ITU-R BT.2020 primaries with a D65 white point.
      return QColorSpace(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046),
                         QColorSpace::TransferFunction::SRgb);
  }
  return QColorSpace(QColorSpace::SRgb);
}

namespace {

QColorSpace profileSpace(ExportImageColorProfile profile) { return ImageExporter::profileSpace(profile); }

// The picture in the profile's colour space and tagged with it, so that a colour-managed viewer shows the colours
// that were rendered: drawn in device RGB (which is sRGB), converted; drawn in the profile's own primaries already
// (`drawnInProfile`), tagged as it is.
QImage inProfile(QImage image, ExportImageColorProfile profile, bool drawnInProfile) {
  if (drawnInProfile) {
    image.setColorSpace(profileSpace(profile));
    return image;
  }
  image.setColorSpace(QColorSpace(QColorSpace::SRgb));
  if (profile == ExportImageColorProfile::sRGB) return image;
  return image.convertedToColorSpace(profileSpace(profile));
}

template <typename T>
T readLE(const QByteArray& bytes, qsizetype at) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= T(std::uint8_t(bytes[at + qsizetype(i)])) << (8 * i);
  return value;
}

template <typename T>
void appendLE(QByteArray& bytes, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes.append(char((value >> (8 * i)) & 0xFF));
}

}  // namespace

bool ImageExporter::embedICCProfile(QByteArray& tiff, const QByteArray& profile) {
  constexpr std::uint16_t kICCProfileTag = 34675;
  constexpr std::uint16_t kUndefinedType = 7;
  if (profile.isEmpty() || tiff.size() < 8 || !tiff.startsWith("II") || readLE<std::uint16_t>(tiff, 2) != 42) {
    return false;
  }
  const std::uint32_t ifd = readLE<std::uint32_t>(tiff, 4);
  if (qsizetype(ifd) + 2 > tiff.size()) return false;
  const std::uint16_t count = readLE<std::uint16_t>(tiff, ifd);
  if (qsizetype(ifd) + 2 + qsizetype(count) * 12 + 4 > tiff.size()) return false;
  // The profile and a new directory with one more entry go after everything the encoder wrote; the
  // old directory stays where it is, unreferenced. Offsets are word aligned.
  if (tiff.size() % 2) tiff.append('\0');
  const std::uint64_t profileOffset = std::uint64_t(tiff.size());
  tiff.append(profile);
  if (tiff.size() % 2) tiff.append('\0');
  const std::uint64_t newIFD = std::uint64_t(tiff.size());
  if (newIFD + 2 + (count + 1) * 12 + 4 > 0xFFFFFFFFu) return false;
  QByteArray entry;
  appendLE<std::uint16_t>(entry, kICCProfileTag);
  appendLE<std::uint16_t>(entry, kUndefinedType);
  appendLE<std::uint32_t>(entry, std::uint32_t(profile.size()));
  appendLE<std::uint32_t>(entry, std::uint32_t(profileOffset));
  QByteArray directory;
  appendLE<std::uint16_t>(directory, std::uint16_t(count + 1));
  bool placed = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const qsizetype at = qsizetype(ifd) + 2 + qsizetype(i) * 12;
    const std::uint16_t tag = readLE<std::uint16_t>(tiff, at);
    if (tag == kICCProfileTag) return false;
    // Entries stay sorted by tag.
    if (!placed && tag > kICCProfileTag) {
      directory.append(entry);
      placed = true;
    }
    directory.append(tiff.mid(at, 12));
  }
  if (!placed) directory.append(entry);
  directory.append(tiff.mid(qsizetype(ifd) + 2 + qsizetype(count) * 12, 4));
  tiff.append(directory);
  const std::uint32_t offset = std::uint32_t(newIFD);
  for (int i = 0; i < 4; ++i) tiff[4 + i] = char((offset >> (8 * i)) & 0xFF);
  return true;
}

namespace {

// A 16-bit TIFF through FFmpeg's encoder (Qt's TIFF plugin is not part of this platform's Qt); the
// encoder writes no colour profile, so the profile is added to its directory afterwards.
std::optional<QString> writeTIFF16(const QImage& image, bool alpha, ExportImageColorProfile profile,
                                   bool drawnInProfile, const QString& path) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_TIFF);
  if (!codec) return QStringLiteral("no TIFF encoder in this FFmpeg build");
  struct Freer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
  };
  std::unique_ptr<AVCodecContext, Freer> encoder(avcodec_alloc_context3(codec));
  std::unique_ptr<AVFrame, Freer> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, Freer> packet(av_packet_alloc());
  if (!encoder || !frame || !packet) return QStringLiteral("out of memory");
  const AVPixelFormat format = alpha ? AV_PIX_FMT_RGBA64LE : AV_PIX_FMT_RGB48LE;
  encoder->width = image.width();
  encoder->height = image.height();
  encoder->pix_fmt = format;
  encoder->time_base = AVRational{1, 1};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "compression_algo", "lzw", 0);
  const int opened = avcodec_open2(encoder.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) return QStringLiteral("cannot start the TIFF encoder");
  frame->format = format;
  frame->width = image.width();
  frame->height = image.height();
  if (av_frame_get_buffer(frame.get(), 0) < 0) return QStringLiteral("out of memory");
  const QImage source =
      inProfile(alpha ? image.convertToFormat(QImage::Format_RGBA64)
                      : overBlack(image, QImage::Format_RGBX64).convertToFormat(QImage::Format_RGBX64),
                profile, drawnInProfile);
  for (int y = 0; y < source.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint16_t*>(source.constScanLine(y));
    auto* out = reinterpret_cast<std::uint16_t*>(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0]);
    for (int x = 0; x < source.width(); ++x) {
      for (int c = 0; c < (alpha ? 4 : 3); ++c) *out++ = in[x * 4 + c];
    }
  }
  if (avcodec_send_frame(encoder.get(), frame.get()) < 0 || avcodec_send_frame(encoder.get(), nullptr) < 0 ||
      avcodec_receive_packet(encoder.get(), packet.get()) < 0) {
    return QStringLiteral("TIFF encoding failed");
  }
  QByteArray tiff(reinterpret_cast<const char*>(packet->data), packet->size);
  if (!ImageExporter::embedICCProfile(tiff, profileSpace(profile).iccProfile())) {
    return QStringLiteral("could not add the colour profile");
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (file.write(tiff) != tiff.size() || !file.flush()) return file.errorString();
  return std::nullopt;
}

// A HEIC file: 10 bits a channel, drawn from a 16-bit bitmap, when the export's bit depth is ten or twelve, else 8;
// lossy quality 0.95; the profile carried as the other formats carry it.
std::optional<QString> writeHEIF(const QImage& image, const ExportOptions& options, bool drawnInProfile,
                                 const QString& path) {
  const ExportImageSettings& settings = options.image;
  const bool deep = options.bitDepth != ExportBitDepth::eight;
  const bool alpha = settings.includeAlpha;
  const QImage::Format format = deep ? (alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                     : (alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const QImage prepared = inProfile(alpha ? image.convertToFormat(format) : overBlack(image, format),
                                    settings.colorProfile, drawnInProfile);
  HeifPicture::WriteOptions write;
  write.bitDepth = deep ? 10 : 8;
  write.quality = 95;
  write.alpha = alpha;
  write.colorSpace = profileSpace(settings.colorProfile);
  return HeifPicture::write(prepared, path, write);
}

}  // namespace

bool ImageExporter::canWrite(ExportImageFormat format) {
  return format != ExportImageFormat::heif || HeifPicture::canWrite();
}

void ImageExporter::write(const QImage& image, const QString& path, const ExportOptions& options) {
  const ExportImageSettings& settings = options.image;
  ExportOutputFile output(path);
  const bool drawnInProfile = settings.colorProfile != ExportImageColorProfile::sRGB && image.colorSpace().isValid() &&
                              image.colorSpace() == profileSpace(settings.colorProfile);
  if (!canWrite(settings.format)) {
    throw ExportError::exportFailed(QStringLiteral("HEIF stills cannot be written in this build"));
  }
  if (settings.format == ExportImageFormat::heif) {
    if (auto error = writeHEIF(image, options, drawnInProfile, output.temporaryPath())) {
      throw ExportError::exportFailed(QStringLiteral("Could not finalize image at %1: %2").arg(fileName(path), *error));
    }
  } else if (settings.format == ExportImageFormat::tiff16) {
    if (auto error =
            writeTIFF16(image, settings.includeAlpha, settings.colorProfile, drawnInProfile, output.temporaryPath())) {
      throw ExportError::exportFailed(QStringLiteral("Could not finalize image at %1: %2").arg(fileName(path), *error));
    }
  } else {
    const bool alpha = settings.includeAlpha && settings.format == ExportImageFormat::png;
    const QImage prepared =
        inProfile(alpha ? image.convertToFormat(QImage::Format_RGBA8888) : overBlack(image, QImage::Format_RGB888),
                  settings.colorProfile, drawnInProfile);
    QFile file(output.temporaryPath());
    if (!file.open(QIODevice::WriteOnly)) {
      // The system's reason (a folder gone, no permission, a full disk) is what tells the caller what to change.
      throw ExportError::exportFailed(QStringLiteral("Could not create image destination at %1: %2")
                                          .arg(fileName(path), file.errorString()));
    }
    const bool png = settings.format == ExportImageFormat::png;
    const bool saved = prepared.save(&file, png ? "PNG" : "JPEG", png ? kPngQuality : 95);
    if (!saved || !file.flush()) {
      throw ExportError::exportFailed(QStringLiteral("Could not finalize image at ") + fileName(path));
    }
    file.close();
  }
  if (auto error = output.commit()) {
    throw ExportError::exportFailed(QStringLiteral("Could not finalize image at %1: %2").arg(fileName(path), *error));
  }
}

}  // namespace vorn
