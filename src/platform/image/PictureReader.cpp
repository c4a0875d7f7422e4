#include "platform/image/PictureReader.h"

#include "platform/Logging.h"
#include "platform/ProcessKeeps.h"
#include "platform/RegularFile.h"
#include "platform/WorkPools.h"
#include "platform/image/CmykJpeg.h"
#include "platform/image/HeifPicture.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureOrientation.h"
#include "platform/image/PictureProfile.h"
#include "platform/image/RawPicture.h"
#include "platform/image/SvgDrawing.h"

#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSet>

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vorn {

namespace {

// Qt's readers keep their own limit, process-wide; it is raised once to this reader's, so that every reader refuses
// the same pictures. Every picture the editor reads goes through here, so the limit is in place before any is read.
void raiseQtAllocationLimit() {
  static std::once_flag once;
  std::call_once(once, [] {
    QImageReader::setAllocationLimit(
        std::max(QImageReader::allocationLimit(), PictureReader::kAllocationLimitMegabytes));
  });
}

// Enough of a file's start to hold a HEIF file's type box with all its brands.
constexpr qint64 kHeaderBytes = 256;

// The suffixes of cameras' raw files, which LibRaw reads: Qt's TIFF reader would read the TIFF-based ones as their
// small preview.
const QSet<QString>& cameraRawSuffixes() {
  static const QSet<QString> suffixes{
      QStringLiteral("dng"), QStringLiteral("raw"), QStringLiteral("nef"), QStringLiteral("nrw"), QStringLiteral("cr2"),
      QStringLiteral("cr3"), QStringLiteral("crw"), QStringLiteral("arw"), QStringLiteral("sr2"), QStringLiteral("srf"),
      QStringLiteral("raf"), QStringLiteral("orf"), QStringLiteral("rw2"), QStringLiteral("pef"), QStringLiteral("srw"),
      QStringLiteral("x3f"), QStringLiteral("iiq"), QStringLiteral("mos"), QStringLiteral("3fr"), QStringLiteral("fff"),
      QStringLiteral("rwl"), QStringLiteral("dcr"), QStringLiteral("k25"), QStringLiteral("kdc"), QStringLiteral("mrw"),
      QStringLiteral("mef"), QStringLiteral("erf")};
  return suffixes;
}

// What JPEG's reader divides a picture's sides by as it decodes it to be scaled to `asked`: the most of 2, 4 and 8
// that leaves it no smaller than asked (libjpeg's reduced inverse DCTs), 1 for none.
int jpegReduction(const QSize& stored, const QSize& asked) {
  const int fits = std::min(stored.width() / std::max(asked.width(), 1), stored.height() / std::max(asked.height(), 1));
  return fits >= 8 ? 8 : fits >= 4 ? 4 : fits >= 2 ? 2 : 1;
}

// The frame size an MNG's header chunk names, which Qt's reader tells only once it has decoded the picture; none for
// another file, or a header that leaves the size unnamed (zero) or names one no picture has.
std::optional<QSize> mngFrameSize(const QByteArray& head) {
  constexpr int kHeaderChunkEnd = 8 + 4 + 4 + 8;
  if (head.size() < kHeaderChunkEnd || !head.startsWith(QByteArray("\x8aMNG\r\n\x1a\n", 8)) ||
      head.mid(12, 4) != "MHDR") {
    return std::nullopt;
  }
  const auto bigEndian = [&head](int at) {
    return (quint32(quint8(head[at])) << 24) | (quint32(quint8(head[at + 1])) << 16) |
           (quint32(quint8(head[at + 2])) << 8) | quint32(quint8(head[at + 3]));
  };
  const quint32 width = bigEndian(16);
  const quint32 height = bigEndian(20);
  constexpr quint32 kLargestSide = quint32(std::numeric_limits<int>::max());
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return std::nullopt;
  return QSize(int(width), int(height));
}

QString cameraRawRefusal(const QString& why) {
  return QStringLiteral("a camera's raw file LibRaw cannot read (%1)").arg(why);
}

const QString kCancelledAtTheEnd = QStringLiteral("the picture's reading was cancelled: the work is ending");

// What `work` gives, run as a call the end of the process's work leaves running (workpools): a library's step of
// seconds that nothing stops part-way, or not at once (a decode, a large raw file's unpacking), holds neither the end
// nor the reader waiting for it once that end begins, or once the reader's pool's owner goes; none then, with `error`
// saying so. `work` owns everything it uses.
template <typename T>
std::optional<T> leftRunningAtTheEnd(std::function<T(QString& error)> work, QString& error) {
  struct Outcome {
    T value{};
    QString error;
  };
  const auto outcome = std::make_shared<Outcome>();
  if (!workpools::callLeftRunningAtTheEnd(
          [outcome, work = std::move(work)] { outcome->value = work(outcome->error); })) {
    error = QStringLiteral("the picture's reading was cancelled: the work is ending, or its reader's owner has gone");
    return std::nullopt;
  }
  error = outcome->error;
  return outcome->value;
}

QImage decodedLeftRunningAtTheEnd(std::function<QImage(QString& error)> decode, QString& error) {
  return leftRunningAtTheEnd<QImage>(std::move(decode), error).value_or(QImage());
}

}  // namespace

PictureReader::PictureReader(const QString& path) : m_path(path) { raiseQtAllocationLimit(); }

PictureReader::PictureReader(QIODevice* device) : m_device(device) { raiseQtAllocationLimit(); }

PictureReader::~PictureReader() = default;

void PictureReader::inspect() {
  if (m_inspected) return;
  m_inspected = true;
  if (!m_device) {
    // Only a regular file is opened: a pipe or a device put in a picture's place would hold the reading thread.
    auto file = std::make_unique<QFile>(m_path);
    if (!openRegularFileForReading(*file)) {
      switch (fileAtPath(m_path)) {
        case FileAtPath::notRegular:
          m_error = QStringLiteral("it is not a regular file");
          break;
        case FileAtPath::absent:
          m_error = QStringLiteral("the file is not there");
          break;
        case FileAtPath::regular:
          m_error = QStringLiteral("the file could not be opened");
          break;
      }
      return;
    }
    m_ownDevice = std::move(file);
    m_device = m_ownDevice.get();
  }
  if (!m_device->isOpen()) {
    m_error = QStringLiteral("the picture's source is not open");
    return;
  }
  // A raw file is told by its name, or by its TIFF layout when renamed or read from a device; LibRaw reads it.
  const bool rawByName = m_ownDevice && hasCameraRawName(m_path);
  if (rawByName || (PictureStructure::isTiffHeader(m_device->peek(kHeaderBytes)) && structure().isCameraRaw())) {
    m_rawFile = true;
    QString why;
    m_raw = m_ownDevice ? RawPicture::open(m_path, why) : RawPicture::open(*m_device, allocationLimitBytes(), why);
    if (!m_raw) m_error = cameraRawRefusal(why);
    return;
  }
  if (HeifPicture::isHeifHeader(m_device->peek(kHeaderBytes))) {
    m_heifFile = true;
    m_heif = HeifPicture::open(*m_device, m_error);
    return;
  }
  m_qt = std::make_unique<QImageReader>(m_device);
  // Qt's SVG reader is never given the file itself, which would have it read what the drawing names outside it: it
  // draws what SvgDrawing makes of it.
  if (SvgDrawing::isSvgFormat(m_qt->format())) {
    m_svgFile = true;
    return;
  }
  // What Qt's readers would read wrong is told from the header: inks, and HDR signals in a PNG.
  const QByteArray head = m_device->peek(kHeaderBytes);
  if (PictureStructure::isTiffHeader(head)) {
    m_cmykTiff = CmykTiff::inspect(*m_device);
    if (m_cmykTiff) m_ownTransformation = PictureOrientation::transformation(m_cmykTiff->orientation);
  } else if (head.startsWith(QByteArray("\xFF\xD8\xFF", 3))) {
    m_cmykJpeg = CmykJpeg::holdsInks(*m_device);
  } else if (head.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))) {
    const std::optional<HdrStill::CodingTags> tags = HdrStill::pngCodingTags(*m_device);
    if (tags && HdrStill::isHdr(*tags)) m_hdrPng = tags;
  } else {
    m_mngFrameSize = mngFrameSize(head);
  }
  if (!m_ownTransformation && !m_qt->supportsOption(QImageIOHandler::ImageTransformation)) {
    if (const std::optional<int> orientation = PictureOrientation::ofFile(*m_device)) {
      m_ownTransformation = PictureOrientation::transformation(*orientation);
    }
  }
}

bool PictureReader::canRead() {
  inspect();
  if (m_rawFile) return m_raw != nullptr;
  if (m_heifFile) return m_heif != nullptr;
  // Qt's TIFF reader reads no 16-bit inks; they are read here whatever it says.
  if (m_cmykTiff) return true;
  return m_qt && m_qt->canRead();
}

const PictureStructure& PictureReader::structure() {
  if (!m_structure) m_structure = PictureStructure::of(*m_device);
  return *m_structure;
}

bool PictureReader::isCameraRaw() { return canRead() && m_rawFile; }

bool PictureReader::isPicture() {
  inspect();
  return m_rawFile || m_heifFile || canRead();
}

bool PictureReader::isPictureFile(const QString& path) {
  PictureReader reader(path);
  return reader.isPicture();
}

bool PictureReader::holdsWholePicture() {
  if (!canRead()) return false;
  // libheif reads every box, and where the coded data lie, as it opens the file.
  if (m_heifFile) return true;
  // Where a raw file's sensor data lie only LibRaw knows: they are whole when they unpack, which reads every byte of
  // them (a hundred megabytes for a large sensor). Not known when the end of the work stopped the unpacking.
  if (m_rawFile) {
    if (m_rawWhole) return *m_rawWhole;
    const std::optional<bool> whole =
        leftRunningAtTheEnd<bool>([raw = m_raw](QString& error) { return raw->unpacks(error); }, m_error);
    if (whole) m_rawWhole = whole;
    return whole.value_or(false);
  }
  if (m_svgFile) {
    // Known by a pass over the document that parses it, not by Qt's drawing of it.
    if (!m_svgWhole) {
      QString error;
      const std::optional<QByteArray> document = SvgDrawing::documentOf(*m_device, error);
      m_svgWhole = document && SvgDrawing::isWhole(*document, error);
      if (!*m_svgWhole) m_error = error;
    }
    return *m_svgWhole;
  }
  if (structure().format() != PictureStructure::Format::notWalked) return structure().isWhole();
  // A format whose structure is not walked is known whole once it decodes, from its start: the reader that told its
  // size may have read on.
  QImageReader decoding(m_device);
  decoding.setFormat(m_qt->format());
  const qint64 start = m_device->pos();
  const bool decoded = m_device->seek(0) && !decoding.read().isNull();
  m_device->seek(start);
  return decoded;
}

QSize PictureReader::size() {
  inspect();
  if (m_heif) return m_heif->size();
  if (m_raw) return m_raw->size();
  if (m_cmykTiff) return m_cmykTiff->size;
  if (m_svgFile) return svgSize();
  if (!m_qt) return {};
  const QSize read = m_qt->size();
  return !read.isValid() && m_mngFrameSize ? *m_mngFrameSize : read;
}

QSize PictureReader::svgSize() {
  if (m_svgSize) return *m_svgSize;
  QString error;
  QSize declared = SvgDrawing::declaredSize(*m_device, error);
  if (declared.isValid() && declared.isEmpty()) {
    // A root that leaves its size to what it draws: known once the whole drawing is parsed, which nothing stops
    // part-way, as its drawing is not.
    const std::optional<QByteArray> document = SvgDrawing::documentOf(*m_device, error);
    declared =
        document
            ? leftRunningAtTheEnd<QSize>(
                  [document = *document](QString& failure) { return SvgDrawing::drawnSize(document, failure); }, error)
                  .value_or(QSize())
            : QSize();
  }
  if (!declared.isValid() || declared.isEmpty()) {
    m_error = error;
    declared = QSize();
  }
  m_svgSize = declared;
  return declared;
}

QImageIOHandler::Transformations PictureReader::transformation() {
  inspect();
  if (m_svgFile) return QImageIOHandler::TransformationNone;
  if (m_raw) return PictureOrientation::transformation(m_raw->orientation());
  if (m_ownTransformation) return *m_ownTransformation;
  return m_qt ? m_qt->transformation() : QImageIOHandler::TransformationNone;
}

QSize PictureReader::uprightSize() {
  QSize stored = size();
  if (stored.isValid() && transformation().testFlag(QImageIOHandler::TransformationRotate90)) stored.transpose();
  return stored;
}

QImage::Format PictureReader::imageFormat() {
  inspect();
  if (m_heif) {
    m_heif->setKeepsHdrLight(m_keepsHdrLight, m_hdrOutputPeakNits);
    return readsWideColours() ? QImage::Format_RGBA32FPx4_Premultiplied : m_heif->imageFormat();
  }
  if (m_raw) return readsWideColours() ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBX64;
  // Inks printing colours sRGB cannot show are read in floats for a wide output.
  if ((m_cmykTiff || m_cmykJpeg) && readsWideColours()) return QImage::Format_RGBA32FPx4_Premultiplied;
  if (m_cmykTiff) return m_cmykTiff->bitsPerSample > 8 ? QImage::Format_RGBX64 : QImage::Format_RGB888;
  if (m_cmykJpeg) return QImage::Format_RGB888;
  if (m_svgFile) return QImage::Format_ARGB32_Premultiplied;
  // Tone-mapped as HDR video is, to 8-bit SDR, or with its light or its wide colours kept in floats.
  if (m_hdrPng || readsWideColours()) {
    return m_keepsHdrLight || readsWideColours() ? QImage::Format_RGBA32FPx4_Premultiplied : QImage::Format_RGBA8888;
  }
  return m_qt ? m_qt->imageFormat() : QImage::Format_Invalid;
}

bool PictureReader::readsWideColours() {
  inspect();
  if (!m_keepsWideColour) return false;
  // A camera's colours reach past sRGB's gamut, whatever the scene.
  if (m_raw) return true;
  if (m_heif) {
    if (!m_wideProfile)
      m_wideProfile = m_heif->tagsHoldWideColours() || PictureProfile::holdsWideColours(m_heif->iccProfile());
    return *m_wideProfile;
  }
  if (!m_qt || m_svgFile) return false;
  if (m_hdrPng) return HdrStill::primariesAreWide(m_hdrPng->primaries);
  if (!m_wideProfile) m_wideProfile = PictureProfile::holdsWideColours(PictureProfile::embeddedIn(*m_device));
  return *m_wideProfile;
}

bool PictureReader::fitsAllocationLimit() {
  const QSize stored = size();
  if (!stored.isValid()) return false;
  const QImage::Format format = imageFormat();
  // A picture's light or wide colours are kept in floats made at the size it is asked for, once scaled from its decode
  // at its own depth, for a Qt reader's picture, a camera's raw file and a HEIF picture (CMYK inks' are made whole):
  // the decode and those floats must each fit, which leaves a picture of more than 67 million pixels room to keep
  // them wherever it is shown smaller.
  const bool floatsOnceScaled =
      format == QImage::Format_RGBA32FPx4_Premultiplied && !m_cmykTiff && !m_cmykJpeg && (m_raw || m_heif || m_qt);
  if (!floatsOnceScaled) return decodedBytes(stored, format) <= allocationLimitBytes();
  const QImage::Format decoded = m_raw ? QImage::Format_RGBX64 : m_heif ? m_heif->codedFormat() : m_qt->imageFormat();
  const QSize shown = m_scaledSize.isValid() && !m_scaledSize.isEmpty() ? m_scaledSize : stored;
  return decodedBytes(stored, decoded) <= allocationLimitBytes() &&
         decodedBytes(shown, format) <= allocationLimitBytes();
}

void PictureReader::setAutoTransform(bool enabled) { m_autoTransform = enabled; }

void PictureReader::setScaledSize(const QSize& size) { m_scaledSize = size; }

QImage PictureReader::read() {
  // No decode begins once the work is ending: what would show it (a filmstrip, a card, a look) is going, and a large
  // picture's decode would take the core from the end.
  if (processkeeps::workIsEnding()) {
    m_error = kCancelledAtTheEnd;
    return {};
  }
  inspect();
  if (m_heifFile || m_rawFile) {
    if (!m_heif && !m_raw) return {};
    if (!fitsAllocationLimit()) {
      m_error = QStringLiteral("the picture exceeds the allocation limit");
      return {};
    }
    if (m_heif) {
      m_heif->setKeepsHdrLight(m_keepsHdrLight, m_hdrOutputPeakNits);
      // Its light kept or not is part of the decode: libheif's pictures are converted as they are decoded.
      const bool lightKept = m_heif->imageFormat() == QImage::Format_RGBA32FPx4_Premultiplied;
      // Floats of the whole picture past the limit are made at the size asked for, by a decode for this reader alone.
      const bool floatsOnceScaled =
          (lightKept || readsWideColours()) &&
          decodedBytes(m_heif->size(), QImage::Format_RGBA32FPx4_Premultiplied) > allocationLimitBytes();
      if (readsWideColours() || floatsOnceScaled) {
        // Its wide colours are a decode of their own, for the wide output alone: the one every other reader shares
        // has them cut. An ICC profile's are converted once scaled.
        QImage picture = decodedHeif(m_error, readsWideColours(), floatsOnceScaled ? m_scaledSize : QSize());
        if (!picture.isNull())
          picture = inWorkingSpace(scaledAsAsked(std::move(picture)), m_heif->iccProfile(), readsWideColours());
        return scaledAsAsked(std::move(picture));
      }
      return scaledAsAsked(sharedDecode(PictureDecodeCache::Develop::full, lightKept, [this](QString& error) {
        qCInfo(logMedia).noquote()
            << QStringLiteral("Decoding a %1x%2 HEIF picture").arg(m_heif->size().width()).arg(m_heif->size().height());
        QImage picture = decodedHeif(error, false, QSize());
        // Converted as it is decoded, so shared as every reader of the file reads it without its wide colours.
        if (!picture.isNull()) picture = inWorkingSpace(std::move(picture), m_heif->iccProfile(), false);
        return picture;
      }));
    }
    if (readsWideColours()) {
      // A wide output's develop keeps every colour the camera tells, in floats made once it is scaled: a decode of
      // its own, as the one every other reader shares has them cut.
      const QSize stored = m_raw->size();
      const std::optional<RawPicture::WideDevelop> wide = leftRunningAtTheEnd<RawPicture::WideDevelop>(
          [raw = m_raw, stored](QString& failure) {
            qCInfo(logMedia).noquote() << QStringLiteral("Developing a %1x%2 camera raw picture with its wide colours")
                                              .arg(stored.width())
                                              .arg(stored.height());
            return raw->decodeWide(failure);
          },
          m_error);
      if (!wide || wide->linear.isNull()) return {};
      QImage picture = RawPicture::wideInWorkingSpace(scaledAsAsked(wide->linear), wide->white);
      if (picture.isNull()) m_error = QStringLiteral("out of memory");
      if (m_autoTransform) picture = PictureOrientation::applied(std::move(picture), transformation());
      return picture;
    }
    // LibRaw develops it in the working space already; it is scaled as stored and turned, as every other picture is.
    QImage picture = scaledAsAsked(developedRaw());
    if (m_autoTransform) picture = PictureOrientation::applied(std::move(picture), transformation());
    return picture;
  }
  if (!m_qt) return {};
  if (m_svgFile) return drawnSvg();
  if (!structure().isWhole()) {
    m_error = QStringLiteral("the file is cut short");
    return {};
  }
  // Qt's readers turn a picture as its tag says without keeping its colour space, so a portrait photograph with a
  // profile would be shown unconverted: every turn is made here instead, keeping it.
  const QImageIOHandler::Transformations turn =
      m_autoTransform ? transformation() : QImageIOHandler::TransformationNone;
  const QByteArray profile = PictureProfile::embeddedIn(*m_device);
  if (m_cmykTiff || m_cmykJpeg) {
    if (m_cmykTiff && !fitsAllocationLimit()) {
      m_error = QStringLiteral("the picture exceeds the allocation limit");
      return {};
    }
    // Inks converted with their colours outside sRGB's gamut kept are a decode of their own, for the wide output
    // alone: the one every other reader shares has them cut.
    const bool wide = readsWideColours();
    const auto decode = [this, &profile, wide](QString& error) {
      return m_cmykTiff ? cmykTiff(profile, error, wide) : cmykJpeg(profile, error, wide);
    };
    return PictureOrientation::applied(
        scaledAsAsked(wide ? decode(m_error) : sharedDecode(PictureDecodeCache::Develop::full, false, decode)), turn);
  }
  m_qt->setAutoTransform(false);
  // Every picture is decoded whole once for every reader of the file, and scaled and turned for each, but for the
  // formats whose reader scales as it decodes for less than a whole decode costs. A JPEG asked for at half its size
  // or less is read reduced by libjpeg (a fraction of the cost) to the largest of a half, a quarter or an eighth of
  // its size that covers the ask, shared as the file's whole decode is, where no whole decode or reduced read as
  // large serves it. A vector picture is drawn at the size asked. PNG's and WebP's readers decode every pixel to
  // scale them, so a small reader of them takes the whole decode every other reader of the file shares.
  const PictureStructure::Format format = structure().format();
  const bool scalesAsItDecodes = m_scaledSize.isValid() && !m_scaledSize.isEmpty() &&
                                 m_qt->supportsOption(QImageIOHandler::ScaledSize) &&
                                 format != PictureStructure::Format::png && format != PictureStructure::Format::webp;
  if (scalesAsItDecodes && format != PictureStructure::Format::jpeg) {
    m_qt->setScaledSize(m_scaledSize);
    QImage picture = m_qt->read();
    if (picture.isNull()) {
      m_error = m_qt->errorString();
      return picture;
    }
    return PictureOrientation::applied(inWorkingSpaceOrMapped(std::move(picture), profile, m_error), turn);
  }
  // libjpeg's reduced size is a side divided by the factor and rounded up; Qt's reader, asked for it rounded down,
  // reads at that factor (and stretches by the pixel it rounded off).
  const QSize stored = size();
  const int reduction = scalesAsItDecodes ? jpegReduction(stored, m_scaledSize) : 1;
  const QSize reducedSize = reduction > 1 ? (stored / reduction).expandedTo(QSize(1, 1)) : QSize();
  // The decode is shared as Qt's reader gives it, and each reader scales it as Qt's reader would (before the
  // colours are converted or an HDR picture's signals mapped; a JPEG's reduced read smoothly, as Qt's reader scales
  // its own), so that every path shows what it showed alone, a JPEG scaled from a larger decode than its own within
  // about a level.
  QImage picture = sharedDecode(
      reduction > 1 ? PictureDecodeCache::Develop::reducedRead : PictureDecodeCache::Develop::full, false,
      [this, reducedSize](QString& error) {
        if (reducedSize.isValid()) m_qt->setScaledSize(reducedSize);
        QImage read = m_qt->read();
        if (read.isNull()) error = m_qt->errorString();
        return read;
      },
      reducedSize);
  if (picture.isNull()) return picture;
  // A PQ picture that states no peak is mapped from the brightest its whole decode holds, so that it rolls off from
  // the same peak at every size it is shown at.
  if (m_hdrPng && !(m_hdrPng->peakNits > 0)) m_hdrPng->peakNits = HdrStill::signalPeakNits(picture, *m_hdrPng);
  picture = inWorkingSpaceOrMapped(scaledAsAsked(std::move(picture)), profile, m_error);
  return PictureOrientation::applied(std::move(picture), turn);
}

QImage PictureReader::inWorkingSpaceOrMapped(QImage picture, const QByteArray& profile, QString& error) {
  if (m_hdrPng) {
    // The chunk names the picture's colours whatever profile the file also holds.
    const QImage signals = m_hdrPng->fullRange ? picture : HdrStill::fullRange(picture, m_hdrPng->bitsPerSample);
    const int primaries = m_hdrPng->primaries, transfer = m_hdrPng->transfer;
    QImage mapped =
        m_keepsHdrLight ? HdrStill::withLightKept(signals, primaries, transfer, m_hdrPng->peakNits, m_hdrOutputPeakNits)
        : readsWideColours() ? HdrStill::toneMappedKeepingGamut(signals, primaries, transfer, m_hdrPng->peakNits)
                             : HdrStill::toneMapped(signals, primaries, transfer, m_hdrPng->peakNits);
    if (mapped.isNull()) error = QStringLiteral("out of memory");
    return mapped;
  }
  return inWorkingSpace(std::move(picture), profile, true);
}

QImage PictureReader::drawnSvg() {
  if (!fitsAllocationLimit()) {
    if (m_error.isEmpty()) m_error = QStringLiteral("the picture exceeds the allocation limit");
    return {};
  }
  // A vector picture is drawn at the size asked, for that reader alone; at its own size, once for every reader of the
  // file as it is now.
  const bool scaled = m_scaledSize.isValid() && !m_scaledSize.isEmpty();
  const QSize drawnAt = scaled ? m_scaledSize : size();
  if (decodedBytes(drawnAt, QImage::Format_ARGB32_Premultiplied) > allocationLimitBytes()) {
    m_error = QStringLiteral("the picture exceeds the allocation limit");
    return {};
  }
  const auto draw = [this, drawnAt](QString& error) -> QImage {
    const std::optional<QByteArray> document = SvgDrawing::documentOf(*m_device, error);
    if (!document) return {};
    qCInfo(logMedia).noquote()
        << QStringLiteral("Drawing a %1x%2 SVG picture").arg(drawnAt.width()).arg(drawnAt.height());
    // Qt's parse of a large drawing takes seconds, and nothing stops it part-way.
    return decodedLeftRunningAtTheEnd(
        [document = *document, drawnAt](QString& failure) { return SvgDrawing::drawn(document, drawnAt, failure); },
        error);
  };
  if (scaled) return draw(m_error);
  return sharedDecode(PictureDecodeCache::Develop::full, false, draw);
}

QImage PictureReader::decodedHeif(QString& error, bool keepsWideColour, QSize scaledSize) {
  // A file of the reader's own is read again through an opening of the call's own: the same file, whatever has
  // become of its name, at an offset nobody else moves. A device handed in cannot be: it is decoded here.
  const auto* file = dynamic_cast<const QFile*>(m_ownDevice.get());
  const int descriptor = file && file->handle() >= 0
                             ? ::open(QStringLiteral("/proc/self/fd/%1").arg(file->handle()).toLocal8Bit().constData(),
                                      O_RDONLY | O_CLOEXEC)
                             : -1;
  if (descriptor < 0) {
    m_heif->setKeepsWideColour(keepsWideColour);
    m_heif->setScaledSize(scaledSize);
    return m_heif->decode(error);
  }
  // Closed by whoever holds it last: the call, or its caller when the call never begins.
  const std::shared_ptr<int> opened(new int(descriptor), [](int* held) {
    if (*held >= 0) ::close(*held);
    delete held;
  });
  const bool keepsHdrLight = m_keepsHdrLight;
  const double hdrOutputPeakNits = m_hdrOutputPeakNits;
  // libheif has no way to stop a decode part-way, and a large picture's takes seconds.
  return decodedLeftRunningAtTheEnd(
      [opened, keepsHdrLight, hdrOutputPeakNits, keepsWideColour, scaledSize](QString& failure) -> QImage {
        const int taken = std::exchange(*opened, -1);
        QFile reading;
        if (!reading.open(taken, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
          ::close(taken);
          failure = reading.errorString();
          return {};
        }
        const std::unique_ptr<HeifPicture> heif = HeifPicture::open(reading, failure);
        if (!heif) return {};
        heif->setKeepsHdrLight(keepsHdrLight, hdrOutputPeakNits);
        heif->setKeepsWideColour(keepsWideColour);
        heif->setScaledSize(scaledSize);
        return heif->decode(failure);
      },
      error);
}

QImage PictureReader::developedRaw() {
  const QSize stored = m_raw->size();
  const bool halfSize = m_allowsHalfSizeDevelop && m_scaledSize.isValid() && !m_scaledSize.isEmpty() &&
                        m_scaledSize.width() * 2 <= stored.width() && m_scaledSize.height() * 2 <= stored.height();
  return sharedDecode(halfSize ? PictureDecodeCache::Develop::halfSize : PictureDecodeCache::Develop::full, false,
                      [raw = m_raw, halfSize, stored](QString& error) {
                        qCInfo(logMedia).noquote()
                            << QStringLiteral("Developing a %1x%2 camera raw picture%3")
                                   .arg(stored.width())
                                   .arg(stored.height())
                                   .arg(halfSize ? QStringLiteral(" at half its size") : QString());
                        // The develop stops as the end of the work begins, at LibRaw's next look, which may be most
                        // of a second away on a busy core: the end does not wait for it to get there.
                        return decodedLeftRunningAtTheEnd(
                            [raw, halfSize](QString& failure) { return raw->decode(failure, halfSize); }, error);
                      });
}

QImage PictureReader::sharedDecode(PictureDecodeCache::Develop develop, bool lightKept,
                                   const std::function<QImage(QString& error)>& decode, const QSize& reducedSize) {
  const auto* file = m_sharesDecode ? dynamic_cast<const QFile*>(m_ownDevice.get()) : nullptr;
  const std::optional<PictureDecodeCache::Key> key =
      file
          ? PictureDecodeCache::Key::ofOpenFile(file->handle(), develop, lightKept, lightKept ? m_hdrOutputPeakNits : 0)
          : std::nullopt;
  // A picture read from a device has no file to be known by, and one read for this reader alone is not to be
  // kept; either is decoded here and nowhere else.
  if (!key) return decode(m_error);
  // A reader that scales the whole decode draws no more of it than its size asked for (but an HDR PNG stating no
  // peak, which is mapped from the brightest of the whole picture).
  const bool drawsScaled = develop == PictureDecodeCache::Develop::full && m_scaledSize.isValid() &&
                           !m_scaledSize.isEmpty() && !(m_hdrPng && !(m_hdrPng->peakNits > 0));
  QString error;
  QImage picture = PictureDecodeCache::shared().decoded(
      *key, [&] { return decode(error); }, reducedSize, m_path, drawsScaled ? m_scaledSize : QSize());
  if (picture.isNull()) m_error = error.isEmpty() ? QStringLiteral("the picture could not be decoded") : error;
  return picture;
}

QImage PictureReader::scaledAsAsked(QImage picture) const {
  if (!picture.isNull() && m_scaledSize.isValid() && !m_scaledSize.isEmpty() && m_scaledSize != picture.size()) {
    picture = smoothlyScaled(picture, m_scaledSize);
  }
  return picture;
}

QImage PictureReader::smoothlyScaled(const QImage& picture, const QSize& size) {
  // Below this the 32-bit copy is no matter, and a picture scales as Qt scales it to the bit.
  constexpr std::int64_t kLeastBlockAveragedBytes = 64LL << 20;
  // Qt's scale still brings it down twice or more each way, so that what it shows is Qt's own area average but for a
  // level or two.
  const int block =
      size.isEmpty() ? 1 : std::min(picture.width() / size.width(), picture.height() / size.height()) / 2;
  if (picture.format() != QImage::Format_RGB888 || block < 2 || picture.sizeInBytes() < kLeastBlockAveragedBytes) {
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // Each pixel the average of a block of the picture's, the blocks spread over the whole picture so that no edge of
  // it is lost: still at least twice `size`, for Qt's smooth scale to bring down the rest of the way.
  const QSize averaged(picture.width() / block, picture.height() / block);
  QImage reduced(averaged, QImage::Format_RGB32);
  if (reduced.isNull()) return {};
  std::vector<std::uint64_t> sums(std::size_t(averaged.width()) * 3);
  for (int y = 0; y < averaged.height(); ++y) {
    const int top = int(std::int64_t(y) * picture.height() / averaged.height());
    const int bottom = int(std::int64_t(y + 1) * picture.height() / averaged.height());
    std::fill(sums.begin(), sums.end(), 0);
    std::vector<int> counts(std::size_t(averaged.width()), 0);
    for (int row = top; row < bottom; ++row) {
      const uchar* in = picture.constScanLine(row);
      for (int x = 0; x < averaged.width(); ++x) {
        const int left = int(std::int64_t(x) * picture.width() / averaged.width());
        const int right = int(std::int64_t(x + 1) * picture.width() / averaged.width());
        std::uint64_t* sum = &sums[std::size_t(x) * 3];
        for (int column = left; column < right; ++column) {
          sum[0] += in[column * 3];
          sum[1] += in[column * 3 + 1];
          sum[2] += in[column * 3 + 2];
        }
        counts[std::size_t(x)] += right - left;
      }
    }
    auto* out = reinterpret_cast<QRgb*>(reduced.scanLine(y));
    for (int x = 0; x < averaged.width(); ++x) {
      const std::uint64_t count = std::uint64_t(std::max(counts[std::size_t(x)], 1));
      const std::uint64_t* sum = &sums[std::size_t(x) * 3];
      out[x] = qRgb(int((sum[0] + count / 2) / count), int((sum[1] + count / 2) / count),
                    int((sum[2] + count / 2) / count));
    }
  }
  reduced.setColorSpace(picture.colorSpace());
  reduced.setDotsPerMeterX(picture.dotsPerMeterX());
  reduced.setDotsPerMeterY(picture.dotsPerMeterY());
  return reduced.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage PictureReader::cmykJpeg(const QByteArray& profile, QString& error, bool wide) {
  const qint64 start = m_device->pos();
  m_device->seek(0);
  const QByteArray bytes = m_device->readAll();
  m_device->seek(start);
  const std::optional<CmykJpeg::Inks> inks = CmykJpeg::decode(bytes, allocationLimitBytes(), error);
  if (!inks) return {};
  const auto* values = reinterpret_cast<const uchar*>(inks->values.constData());
  QImage picture = wide ? PictureProfile::cmykToWideWorkingSpace(values, inks->width, inks->height,
                                                                 qsizetype(inks->width) * 4, 8, inks->inverted, profile)
                        : PictureProfile::cmykToWorkingSpace(values, inks->width, inks->height,
                                                             qsizetype(inks->width) * 4, 8, inks->inverted, profile);
  if (picture.isNull()) error = QStringLiteral("the picture's inks could not be converted");
  return picture;
}

QImage PictureReader::cmykTiff(const QByteArray& profile, QString& error, bool wide) {
  const std::optional<CmykTiff::Inks> inks = CmykTiff::decode(*m_device, allocationLimitBytes(), error);
  if (!inks) return {};
  const int bits = inks->layout.bitsPerSample;
  const QSize size = inks->layout.size;
  const auto* values = reinterpret_cast<const uchar*>(inks->values.constData());
  const qsizetype rowBytes = qsizetype(size.width()) * 4 * (bits / 8);
  QImage picture =
      wide ? PictureProfile::cmykToWideWorkingSpace(values, size.width(), size.height(), rowBytes, bits, false, profile)
           : PictureProfile::cmykToWorkingSpace(values, size.width(), size.height(), rowBytes, bits, false, profile);
  if (picture.isNull()) error = QStringLiteral("the picture's inks could not be converted");
  return picture;
}

QImage PictureReader::inWorkingSpace(QImage picture, QByteArray profile, bool mayKeepWide) {
  if (picture.isNull()) return picture;
  // The formats whose header is read for a profile say all there is: a PNG's bare gamma chunk, of which Qt's reader
  // makes a colour space though most writers add it without meaning a profile, leaves the picture sRGB as it stands.
  // Any other format's profile is the one its Qt reader read.
  const bool headerRead = m_heifFile || structure().format() == PictureStructure::Format::png ||
                          structure().format() == PictureStructure::Format::jpeg ||
                          structure().format() == PictureStructure::Format::tiff ||
                          structure().format() == PictureStructure::Format::webp;
  if (profile.isEmpty() && !headerRead && picture.colorSpace().isValid()) profile = picture.colorSpace().iccProfile();
  const QColorSpace sRGB(QColorSpace::SRgb);
  // Untagged and sRGB pictures, most of them, are not converted at all.
  if (profile.isEmpty() || PictureProfile::isSRgb(profile)) {
    if (picture.colorSpace().isValid() && picture.colorSpace() != sRGB) picture.setColorSpace(sRGB);
    return picture;
  }
  // Floats only where an output asks for the colours sRGB cannot hold and the picture has some: every other picture
  // keeps its depth, 16-bit channels among them.
  if (mayKeepWide && m_keepsWideColour && PictureProfile::holdsWideColours(profile)) {
    QImage wide = PictureProfile::toWideWorkingSpace(picture, profile);
    if (!wide.isNull()) return wide;
  }
  return PictureProfile::toWorkingSpace(std::move(picture), profile);
}

QString PictureReader::errorString() const { return m_error; }

QStringList PictureReader::fileSuffixes() {
  QStringList suffixes;
  for (const QByteArray& format : QImageReader::supportedImageFormats()) suffixes.append(QString::fromLatin1(format));
  for (const char* other : {"jpe", "jfif", "heic", "heif", "heics", "heifs", "avif"}) {
    if (!suffixes.contains(QLatin1String(other))) suffixes.append(QString::fromLatin1(other));
  }
  for (const QString& raw : cameraRawSuffixes()) {
    if (!suffixes.contains(raw)) suffixes.append(raw);
  }
  return suffixes;
}

bool PictureReader::hasPictureName(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix.isEmpty()) return false;
  return fileSuffixes().contains(suffix) || hasCameraRawName(path);
}

bool PictureReader::hasCameraRawName(const QString& path) {
  const QFileInfo info(path);
  if (cameraRawSuffixes().contains(info.suffix().toLower())) return true;
  // The freedesktop parent of cameras' raw formats.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
  return type.isValid() && type.inherits(QStringLiteral("image/x-dcraw"));
}

std::int64_t PictureReader::decodedBytes(const QSize& size, QImage::Format format) {
  if (!size.isValid()) return 0;
  // A format the reader cannot name yet is counted as the 32-bit layout most readers decode into.
  const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  // Whole 32-bit words a line, as a QImage lays its lines out.
  const std::int64_t lineBytes = ((std::int64_t(size.width()) * std::max(depth, 1) + 31) >> 5) << 2;
  return lineBytes * size.height();
}

std::int64_t PictureReader::maximumPixels(QImage::Format format) {
  const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
  return allocationLimitBytes() * 8 / std::max(depth, 1);
}

}  // namespace vorn
