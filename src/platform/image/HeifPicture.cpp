#include "platform/image/HeifPicture.h"

#include "platform/image/CodedColor.h"
#include "platform/image/HdrStill.h"
#include "platform/media/VideoColorMapper.h"

#include <QColorSpace>
#include <QFile>
#include <QIODevice>
#include <QTransform>

#include <libheif/heif.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace vorn {

namespace {

void initialiseOnce() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

QString errorText(const heif_error& error) {
  return error.message && *error.message ? QString::fromUtf8(error.message) : QStringLiteral("HEIF error");
}

struct ContextFree {
  void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
  void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
  void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct EncoderRelease {
  void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
struct EncodingOptionsFree {
  void operator()(heif_encoding_options* options) const { heif_encoding_options_free(options); }
};
struct DecodingOptionsFree {
  void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
struct NclxFree {
  void operator()(heif_color_profile_nclx* profile) const { heif_nclx_color_profile_free(profile); }
};

// libheif reads the boxes through this as it opens the file and the coded pixels when it decodes.
struct DeviceReader {
  static int64_t position(void* device) { return static_cast<QIODevice*>(device)->pos(); }
  static int read(void* data, size_t size, void* device) {
    auto* io = static_cast<QIODevice*>(device);
    char* at = static_cast<char*>(data);
    std::int64_t left = std::int64_t(size);
    while (left > 0) {
      const qint64 got = io->read(at, left);
      if (got <= 0) return 1;
      at += got;
      left -= got;
    }
    return 0;
  }
  static int seek(int64_t position, void* device) { return static_cast<QIODevice*>(device)->seek(position) ? 0 : 1; }
  static heif_reader_grow_status waitForFileSize(int64_t target, void* device) {
    return target > static_cast<QIODevice*>(device)->size() ? heif_reader_grow_status_size_beyond_eof
                                                            : heif_reader_grow_status_size_reached;
  }
  static const heif_reader* shared() {
    static const heif_reader reader{1, &position, &read, &seek, &waitForFileSize};
    return &reader;
  }
};

// `picture` with the colours its colour box gives: an ICC profile's colour space tagged where Qt knows it (the
// profile itself, of any kind, is PictureReader's to convert), or taken to the working space as its coding `tags` say
// (its nclx box's, or its stream's), as a video's are: SDR in other primaries through CodedColor, PQ and HLG
// tone-mapped to SDR by the mapping HDR video is shown with; with `keepsWideColour`, colours outside BT.709's gamut
// kept in floats (HdrStill::toneMappedKeepingGamut; light kept holds them too).
QImage withColourBox(QImage picture, const QByteArray& icc, const std::optional<HdrStill::CodingTags>& tags,
                     double peakNits, bool keepsHdrLight, double outputPeakNits, bool keepsWideColour) {
  if (!icc.isEmpty()) {
    const QColorSpace space = QColorSpace::fromIccProfile(icc);
    if (space.isValid()) picture.setColorSpace(space);
    return picture;
  }
  if (!tags) return picture;
  const bool keepsGamut = keepsWideColour && HdrStill::primariesAreWide(tags->primaries);
  if (VideoColorMapper::isHdrTransfer(tags->transfer)) {
    QImage mapped = keepsHdrLight
                        ? HdrStill::withLightKept(picture, tags->primaries, tags->transfer, peakNits, outputPeakNits)
                    : keepsGamut ? HdrStill::toneMappedKeepingGamut(picture, tags->primaries, tags->transfer, peakNits)
                                 : HdrStill::toneMapped(picture, tags->primaries, tags->transfer, peakNits);
    return mapped.isNull() ? picture : mapped;
  }
  const std::optional<CodedColor::Conversion> conversion = CodedColor::toWorkingSpace(tags->primaries, tags->transfer);
  if (!conversion) return picture;
  if (keepsGamut) {
    QImage wide = HdrStill::toneMappedKeepingGamut(picture, tags->primaries, tags->transfer);
    if (!wide.isNull()) return wide;
  }
  picture = CodedColor::converted(std::move(picture), *conversion);
  picture.setColorSpace(QColorSpace(QColorSpace::SRgb));
  return picture;
}

// The nclx primaries of the colour spaces the still export writes.
heif_color_primaries primariesOf(const QColorSpace& space) {
  switch (space.primaries()) {
    case QColorSpace::Primaries::DciP3D65:
      return heif_color_primaries_SMPTE_EG_432_1;
    case QColorSpace::Primaries::SRgb:
      return heif_color_primaries_ITU_R_BT_709_5;
    default:
      break;
  }
  // ITU-R BT.2020, which Qt names by its points.
  const QColorSpace bt2020(QPointF(0.3127, 0.3290), QPointF(0.708, 0.292), QPointF(0.170, 0.797), QPointF(0.131, 0.046),
                           QColorSpace::TransferFunction::SRgb);
  if (space.withTransferFunction(QColorSpace::TransferFunction::SRgb) == bt2020) {
    return heif_color_primaries_ITU_R_BT_2020_2_and_2100_0;
  }
  return heif_color_primaries_unspecified;
}

// The turns a HEIF file asks of its primary image, in the order they apply: a rotation ("irot", quarter turns
// anticlockwise) or a mirroring ("imir"; left to right when `vertical`, about the vertical axis, else top to
// bottom).
struct ItemTurn {
  bool mirror = false;
  bool vertical = false;
  int quarterTurns = 0;
};

// H.273's PQ transfer.
constexpr int kHeifPqTransfer = 16;

// Past this a colour profile is taken for none.
constexpr qsizetype kMostIccBytes = 8 << 20;

// Past these the boxes are not read: no picture's metadata is this large or this many.
constexpr qint64 kMostMetaBytes = 4 << 20;
constexpr int kMostBoxes = 10000;

struct Box {
  QByteArray type;
  qsizetype payload = 0;  // where its contents start in the bytes it was read from
  qsizetype end = 0;
};

// The boxes laid one after another in bytes[from, to).
std::optional<QList<Box>> boxesIn(const QByteArray& bytes, qsizetype from, qsizetype to) {
  QList<Box> boxes;
  for (qsizetype at = from; at < to;) {
    if (at + 8 > to || boxes.size() >= kMostBoxes) return std::nullopt;
    const auto byte = [&](qsizetype i) { return std::uint64_t(std::uint8_t(bytes[i])); };
    std::uint64_t size = (byte(at) << 24) | (byte(at + 1) << 16) | (byte(at + 2) << 8) | byte(at + 3);
    qsizetype header = 8;
    if (size == 1) {
      if (at + 16 > to) return std::nullopt;
      size = 0;
      for (int i = 0; i < 8; ++i) size = (size << 8) | byte(at + 8 + i);
      header = 16;
    } else if (size == 0) {
      size = std::uint64_t(to - at);
    }
    if (size < std::uint64_t(header) || size > std::uint64_t(to - at)) return std::nullopt;
    boxes.append({bytes.mid(at + 4, 4), at + header, at + qsizetype(size)});
    at += qsizetype(size);
  }
  return boxes;
}

std::uint32_t bigEndian(const QByteArray& bytes, qsizetype at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value = (value << 8) | std::uint8_t(bytes[at + i]);
  return value;
}

// The meta box of the file, read whole; it lies among the top-level boxes, whose headers alone are read.
std::optional<QByteArray> metaBox(QIODevice& device) {
  qint64 at = 0;
  for (int box = 0; box < kMostBoxes && at + 8 <= device.size(); ++box) {
    if (!device.seek(at)) return std::nullopt;
    const QByteArray head = device.read(16);
    if (head.size() < 8) return std::nullopt;
    std::uint64_t size = bigEndian(head, 0, 4);
    if (size == 1 && head.size() == 16) size = (std::uint64_t(bigEndian(head, 8, 4)) << 32) | bigEndian(head, 12, 4);
    if (size == 0) size = std::uint64_t(device.size() - at);
    if (size < 8) return std::nullopt;
    if (head.mid(4, 4) == "meta") {
      if (size > std::uint64_t(kMostMetaBytes) || !device.seek(at)) return std::nullopt;
      const QByteArray meta = device.read(qint64(size));
      if (meta.size() != qint64(size)) return std::nullopt;
      return meta;
    }
    at += qint64(size);
  }
  return std::nullopt;
}

// The item properties of a HEIF file's meta box: every one of them in its order, and the indices (from 1) the primary
// item is associated with.
struct PrimaryItemProperties {
  QByteArray meta;
  QList<Box> properties;
  QList<std::uint32_t> ofPrimary;
};

// Those of the file `device` holds; none when its boxes cannot be read. The device is left where it was.
std::optional<PrimaryItemProperties> primaryItemProperties(QIODevice& device) {
  const qint64 start = device.pos();
  std::optional<QByteArray> meta = metaBox(device);
  device.seek(start);
  if (!meta || meta->size() < 12) return std::nullopt;
  PrimaryItemProperties read;
  read.meta = std::move(*meta);
  const QByteArray& bytes = read.meta;
  const auto children = boxesIn(bytes, 12, bytes.size());  // after the header and the version and flags
  if (!children) return std::nullopt;
  std::optional<std::uint32_t> primary;
  QByteArray associations;
  for (const Box& child : *children) {
    if (child.type == "pitm" && child.end - child.payload >= 6) {
      const bool wide = bytes.at(child.payload) != 0;
      if (child.end - child.payload >= (wide ? 8 : 6)) primary = bigEndian(bytes, child.payload + 4, wide ? 4 : 2);
    } else if (child.type == "iprp") {
      const auto parts = boxesIn(bytes, child.payload, child.end);
      if (!parts) return std::nullopt;
      for (const Box& part : *parts) {
        if (part.type == "ipco") {
          const auto listed = boxesIn(bytes, part.payload, part.end);
          if (!listed) return std::nullopt;
          read.properties = *listed;
        } else if (part.type == "ipma") {
          associations = bytes.mid(part.payload, part.end - part.payload);
        }
      }
    }
  }
  if (!primary || associations.size() < 8) return std::nullopt;
  const int version = std::uint8_t(associations[0]);
  const bool wideIndex = std::uint8_t(associations[3]) & 1;
  const std::uint32_t entries = bigEndian(associations, 4, 4);
  qsizetype at = 8;
  for (std::uint32_t entry = 0; entry < entries && entry < std::uint32_t(kMostBoxes); ++entry) {
    const int idWidth = version < 1 ? 2 : 4;
    if (at + idWidth + 1 > associations.size()) return std::nullopt;
    const std::uint32_t item = bigEndian(associations, at, idWidth);
    const int count = std::uint8_t(associations[at + idWidth]);
    at += idWidth + 1;
    const int indexWidth = wideIndex ? 2 : 1;
    if (at + qsizetype(count) * indexWidth > associations.size()) return std::nullopt;
    if (item != *primary) {
      at += qsizetype(count) * indexWidth;
      continue;
    }
    for (int i = 0; i < count; ++i, at += indexWidth) {
      const std::uint32_t index = bigEndian(associations, at, indexWidth) & (wideIndex ? 0x7FFF : 0x7F);
      if (index == 0 || index > std::uint32_t(read.properties.size())) continue;
      read.ofPrimary.append(index);
    }
    return read;
  }
  return read;
}

// The rotations and mirrorings of the primary item, from its property associations; none when the boxes cannot be
// read, or when the item is also cropped (where a crop falls among the turns is not followed here).
std::optional<QList<ItemTurn>> primaryItemTurns(QIODevice& device) {
  const std::optional<PrimaryItemProperties> read = primaryItemProperties(device);
  if (!read) return std::nullopt;
  QList<ItemTurn> turns;
  for (const std::uint32_t index : read->ofPrimary) {
    const Box& property = read->properties[qsizetype(index) - 1];
    if (property.type == "clap") return std::nullopt;
    if (property.payload >= property.end) continue;
    const std::uint8_t value = std::uint8_t(read->meta.at(property.payload));
    if (property.type == "irot") turns.append({false, false, value & 3});
    // Read as this libheif reads it for the 8-bit pictures it mirrors itself: axis 1 mirrors left to right.
    if (property.type == "imir") turns.append({true, (value & 1) == 1, 0});
  }
  return turns;
}

// The primaries and transfer the HEVC stream of the file's primary picture names in its sequence parameters (their
// video usability information), as FFmpeg's HEVC decoder reads them from the decoder configuration the picture's
// "hvcC" property holds (a grid's is its tiles'); none where it names neither, or the file holds no such stream.
// libheif reads the colour box alone, so a phone's HDR picture whose transfer only its stream names would pass for
// SDR.
std::optional<HdrStill::CodingTags> hevcStreamTags(QIODevice& device) {
  const std::optional<PrimaryItemProperties> read = primaryItemProperties(device);
  if (!read) return std::nullopt;
  const Box* configuration = nullptr;
  for (const std::uint32_t index : read->ofPrimary) {
    if (read->properties[qsizetype(index) - 1].type == "hvcC") configuration = &read->properties[qsizetype(index) - 1];
  }
  for (qsizetype i = 0; !configuration && i < read->properties.size(); ++i) {
    if (read->properties[i].type == "hvcC") configuration = &read->properties[i];
  }
  if (!configuration || configuration->end - configuration->payload < 23) return std::nullopt;
  const AVCodec* hevc = avcodec_find_decoder(AV_CODEC_ID_HEVC);
  if (!hevc) return std::nullopt;
  struct ContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
  };
  const std::unique_ptr<AVCodecContext, ContextFreer> context(avcodec_alloc_context3(hevc));
  if (!context) return std::nullopt;
  const qsizetype size = configuration->end - configuration->payload;
  context->extradata = static_cast<uint8_t*>(av_mallocz(std::size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!context->extradata) return std::nullopt;
  std::memcpy(context->extradata, read->meta.constData() + configuration->payload, std::size_t(size));
  context->extradata_size = int(size);
  // The parameter sets are read as the decoder opens; no picture is decoded.
  context->thread_count = 1;
  if (avcodec_open2(context.get(), hevc, nullptr) < 0) return std::nullopt;
  if (context->color_primaries == AVCOL_PRI_UNSPECIFIED && context->color_trc == AVCOL_TRC_UNSPECIFIED) {
    return std::nullopt;
  }
  HdrStill::CodingTags tags;
  tags.primaries = int(context->color_primaries);
  tags.transfer = int(context->color_trc);
  return tags;
}

QImage turned(QImage image, const QList<ItemTurn>& turns) {
  for (const ItemTurn& turn : turns) {
    if (turn.mirror) {
      image = std::move(image).mirrored(turn.vertical, !turn.vertical);
    } else if (turn.quarterTurns) {
      image = image.transformed(QTransform().rotate(-90.0 * turn.quarterTurns));
    }
  }
  return image;
}

}  // namespace

struct HeifPicture::Handle {
  QIODevice* device = nullptr;
  std::unique_ptr<heif_context, ContextFree> context;
  std::unique_ptr<const heif_image_handle, HandleRelease> primary;
};

HeifPicture::HeifPicture(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {
  const heif_image_handle* primary = m_handle->primary.get();
  m_size = QSize(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
  m_bitDepth = std::max(8, heif_image_handle_get_luma_bits_per_pixel(primary));
  m_alpha = heif_image_handle_has_alpha_channel(primary) != 0;
  m_premultiplied = m_alpha && heif_image_handle_is_premultiplied_alpha(primary) != 0;
  const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(primary);
  heif_color_profile_nclx* nclx = nullptr;
  if (profile == heif_color_profile_type_nclx &&
      heif_image_handle_get_nclx_color_profile(primary, &nclx).code == heif_error_Ok && nclx) {
    m_tags = HdrStill::CodingTags{nclx->color_primaries, nclx->transfer_characteristics};
    heif_nclx_color_profile_free(nclx);
  } else if (profile == heif_color_profile_type_not_present) {
    m_tags = hevcStreamTags(*m_handle->device);
  }
  m_hdr = m_tags && VideoColorMapper::isHdrTransfer(m_tags->transfer);
}

bool HeifPicture::tagsHoldWideColours() const { return m_tags && HdrStill::primariesAreWide(m_tags->primaries); }

HeifPicture::~HeifPicture() = default;

bool HeifPicture::isHeifHeader(const QByteArray& leadingBytes) {
  if (leadingBytes.size() < 12) return false;
  initialiseOnce();
  const auto* bytes = reinterpret_cast<const uint8_t*>(leadingBytes.constData());
  return heif_check_filetype(bytes, int(std::min<qsizetype>(leadingBytes.size(), 4096))) == heif_filetype_yes_supported;
}

std::unique_ptr<HeifPicture> HeifPicture::open(QIODevice& device, QString& error) {
  initialiseOnce();
  auto handle = std::make_unique<Handle>();
  handle->device = &device;
  handle->context.reset(heif_context_alloc());
  if (!handle->context) {
    error = QStringLiteral("out of memory");
    return nullptr;
  }
  const heif_error read =
      heif_context_read_from_reader(handle->context.get(), DeviceReader::shared(), &device, nullptr);
  if (read.code != heif_error_Ok) {
    error = errorText(read);
    return nullptr;
  }
  heif_image_handle* primary = nullptr;
  const heif_error found = heif_context_get_primary_image_handle(handle->context.get(), &primary);
  if (found.code != heif_error_Ok || !primary) {
    error = errorText(found);
    return nullptr;
  }
  handle->primary.reset(primary);
  // A picture whose coded data names no depth has no decoder configuration to decode it with.
  if (heif_image_handle_get_width(primary) <= 0 || heif_image_handle_get_height(primary) <= 0 ||
      heif_image_handle_get_luma_bits_per_pixel(primary) <= 0 ||
      heif_image_handle_get_luma_bits_per_pixel(primary) > 16) {
    error = QStringLiteral("no picture in the file");
    return nullptr;
  }
  return std::unique_ptr<HeifPicture>(new HeifPicture(std::move(handle)));
}

QImage::Format HeifPicture::imageFormat() const {
  // Tone-mapped as HDR video is, to 8-bit SDR, or with its light or its wide colours kept in floats.
  if (m_keepsHdrLight && m_hdr) return QImage::Format_RGBA32FPx4_Premultiplied;
  if (m_keepsWideColour && tagsHoldWideColours()) return QImage::Format_RGBA32FPx4_Premultiplied;
  if (m_hdr) return QImage::Format_RGBA8888;
  return codedFormat();
}

QImage::Format HeifPicture::codedFormat() const {
  if (m_bitDepth > 8) {
    if (!m_alpha) return QImage::Format_RGBX64;
    return m_premultiplied ? QImage::Format_RGBA64_Premultiplied : QImage::Format_RGBA64;
  }
  if (!m_alpha) return QImage::Format_RGB888;
  return m_premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
}

QImage HeifPicture::decode(QString& error) const {
  const bool deep = m_bitDepth > 8;
  const heif_chroma chroma = deep ? (m_alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                  : (m_alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  const std::unique_ptr<heif_decoding_options, DecodingOptionsFree> options(heif_decoding_options_alloc());
  heif_image* decoded = nullptr;
  heif_error result = heif_decode_image(m_handle->primary.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
  // This libheif mirrors only 8-bit pictures; a deeper one is decoded as stored and turned here.
  std::optional<QList<ItemTurn>> turns;
  if (result.code == heif_error_Unsupported_feature && deep) {
    turns = primaryItemTurns(*m_handle->device);
    if (turns) {
      options->ignore_transformations = 1;
      result = heif_decode_image(m_handle->primary.get(), &decoded, heif_colorspace_RGB, chroma, options.get());
    }
  }
  if (result.code != heif_error_Ok || !decoded) {
    error = errorText(result);
    return {};
  }
  const std::unique_ptr<const heif_image, ImageRelease> image(decoded);
  // The brightest light an HDR picture holds, as its clli or mdcv box says (the latter in 0.0001 cd/m²).
  double contentLightLevel = 0;
  double masteringPeak = 0;
  if (heif_image_has_content_light_level(image.get())) {
    heif_content_light_level levels{};
    heif_image_get_content_light_level(image.get(), &levels);
    contentLightLevel = levels.max_content_light_level;
  }
  if (heif_image_has_mastering_display_colour_volume(image.get())) {
    heif_mastering_display_colour_volume volume{};
    heif_image_get_mastering_display_colour_volume(image.get(), &volume);
    masteringPeak = volume.max_display_mastering_luminance / 10000.0;
  }
  // None stated: the brightest the picture holds (HdrStill::toneMapped).
  double peakNits = contentLightLevel > 0 || masteringPeak > 0
                        ? VideoColorMapper::contentPeakNits(contentLightLevel, masteringPeak)
                        : 0;
  int stride = 0;
  const uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  const int width = heif_image_get_primary_width(image.get());
  const int height = heif_image_get_primary_height(image.get());
  if (!plane || width <= 0 || height <= 0 || stride <= 0) {
    error = QStringLiteral("the picture decoded to nothing");
    return {};
  }
  QImage picture(width, height, codedFormat());
  if (picture.isNull()) {
    error = QStringLiteral("out of memory");
    return {};
  }
  const int channels = m_alpha ? 4 : 3;
  if (!deep) {
    const std::size_t rowBytes = std::size_t(width) * std::size_t(channels);
    for (int y = 0; y < height; ++y) {
      std::memcpy(picture.scanLine(y), plane + std::ptrdiff_t(y) * stride, rowBytes);
    }
  } else {
    // Stretched to the full 16-bit range with the low bits repeating the high ones, so white stays white.
    const int bits = std::clamp(heif_image_get_bits_per_pixel_range(image.get(), heif_channel_interleaved), 9, 16);
    const int up = 16 - bits;
    const int down = std::max(0, bits - up);
    const std::uint16_t mask = std::uint16_t((1u << bits) - 1);
    for (int y = 0; y < height; ++y) {
      const auto* in = reinterpret_cast<const std::uint16_t*>(plane + std::ptrdiff_t(y) * stride);
      auto* out = reinterpret_cast<std::uint16_t*>(picture.scanLine(y));
      for (int x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          if (c == 3 && channels == 3) {
            out[c] = 0xFFFF;
            continue;
          }
          const std::uint32_t v = in[c] & mask;
          out[c] = std::uint16_t((v << up) | (v >> down));
        }
        in += channels;
        out += 4;
      }
    }
  }
  if (turns) {
    picture = turned(std::move(picture), *turns);
    if (picture.size() != m_size) {
      error = QStringLiteral("the picture's turns do not give its size");
      return {};
    }
  }
  if (m_scaledSize.isValid() && !m_scaledSize.isEmpty() && m_scaledSize != picture.size()) {
    // A PQ picture stating no peak rolls off from its whole picture's, at every size it is shown at.
    if (!(peakNits > 0) && m_tags && m_tags->transfer == kHeifPqTransfer)
      peakNits = HdrStill::signalPeakNits(picture, HdrStill::CodingTags{m_tags->primaries, m_tags->transfer});
    picture = picture.scaled(m_scaledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (picture.isNull()) {
      error = QStringLiteral("out of memory");
      return {};
    }
  }
  return withColourBox(std::move(picture), iccProfile(), m_tags, peakNits, m_keepsHdrLight, m_hdrOutputPeakNits,
                       m_keepsWideColour);
}

QByteArray HeifPicture::iccProfile() const {
  const heif_image_handle* primary = m_handle->primary.get();
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(primary);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) return {};
  const std::size_t size = heif_image_handle_get_raw_color_profile_size(primary);
  if (size == 0 || size > std::size_t(kMostIccBytes)) return {};
  QByteArray icc(qsizetype(size), Qt::Uninitialized);
  if (heif_image_handle_get_raw_color_profile(primary, icc.data()).code != heif_error_Ok) return {};
  return icc;
}

bool HeifPicture::canWrite() {
  initialiseOnce();
  return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

std::optional<QString> HeifPicture::write(const QImage& source, const QString& path, const WriteOptions& options) {
  initialiseOnce();
  if (source.isNull()) return QStringLiteral("no picture to write");
  const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
  if (!context) return QStringLiteral("out of memory");
  heif_encoder* made = nullptr;
  const heif_error found = heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &made);
  if (found.code != heif_error_Ok || !made) return QStringLiteral("no HEIC encoder in this build");
  const std::unique_ptr<heif_encoder, EncoderRelease> encoder(made);
  heif_encoder_set_lossy_quality(encoder.get(), std::clamp(options.quality, 0, 100));

  const bool deep = options.bitDepth > 8;
  const int bits = deep ? 10 : 8;
  const int width = source.width();
  const int height = source.height();
  const int channels = options.alpha ? 4 : 3;
  // Straight alpha, as HEIF stores it; the channels in the order libheif takes them.
  const QImage pixels =
      source.convertToFormat(deep ? (options.alpha ? QImage::Format_RGBA64 : QImage::Format_RGBX64)
                                  : (options.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888));
  if (pixels.isNull()) return QStringLiteral("out of memory");

  heif_image* created = nullptr;
  const heif_chroma chroma =
      deep ? (options.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
           : (options.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
  if (heif_image_create(width, height, heif_colorspace_RGB, chroma, &created).code != heif_error_Ok || !created) {
    return QStringLiteral("out of memory");
  }
  const std::unique_ptr<heif_image, ImageRelease> image(created);
  if (heif_image_add_plane(image.get(), heif_channel_interleaved, width, height, bits).code != heif_error_Ok) {
    return QStringLiteral("out of memory");
  }
  int stride = 0;
  uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
  if (!plane) return QStringLiteral("out of memory");
  for (int y = 0; y < height; ++y) {
    uint8_t* row = plane + std::ptrdiff_t(y) * stride;
    if (!deep) {
      std::memcpy(row, pixels.constScanLine(y), std::size_t(width) * std::size_t(channels));
      continue;
    }
    const auto* in = reinterpret_cast<const std::uint16_t*>(pixels.constScanLine(y));
    auto* out = reinterpret_cast<std::uint16_t*>(row);
    for (int x = 0; x < width; ++x) {
      // 16 bits to 10, rounded to the nearest.
      for (int c = 0; c < channels; ++c) *out++ = std::uint16_t((std::uint32_t(in[c]) * 1023u + 32767u) / 65535u);
      in += 4;
    }
  }

  const std::unique_ptr<heif_encoding_options, EncodingOptionsFree> encoding(heif_encoding_options_alloc());
  encoding->save_alpha_channel = options.alpha ? 1 : 0;
  std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx;
  if (options.colorSpace.isValid()) {
    const QByteArray icc = options.colorSpace.iccProfile();
    if (!icc.isEmpty() &&
        heif_image_set_raw_color_profile(image.get(), "prof", icc.constData(), std::size_t(icc.size())).code !=
            heif_error_Ok) {
      return QStringLiteral("could not add the colour profile");
    }
    // The same space as the coding parameters most readers go by, beside the profile.
    nclx.reset(heif_nclx_color_profile_alloc());
    if (nclx) {
      nclx->color_primaries = primariesOf(options.colorSpace);
      nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
      nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
      nclx->full_range_flag = 1;
      encoding->output_nclx_profile = nclx.get();
      encoding->save_two_colr_boxes_when_ICC_and_nclx_available = 1;
    }
  }
  const heif_error encoded =
      heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(), nullptr);
  if (encoded.code != heif_error_Ok) return errorText(encoded);

  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  struct Sink {
    static heif_error write(heif_context*, const void* data, size_t size, void* target) {
      auto* out = static_cast<QFile*>(target);
      if (out->write(static_cast<const char*>(data), qint64(size)) != qint64(size)) {
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "the file could not be written"};
      }
      return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
    }
  };
  heif_writer writer{1, &Sink::write};
  const heif_error written = heif_context_write(context.get(), &writer, &file);
  if (written.code != heif_error_Ok) return errorText(written);
  if (!file.flush()) return file.errorString();
  return std::nullopt;
}

}  // namespace vorn
