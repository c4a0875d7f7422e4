#pragma once

#include "platform/image/CmykTiff.h"
#include "platform/image/HdrStill.h"
#include "platform/image/PictureDecodeCache.h"
#include "platform/image/PictureStructure.h"

#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;
class QImageReader;

namespace vorn {

class HeifPicture;
class RawPicture;

// A still picture read as every part of the editor reads one: Qt's image readers for what they decode (PNG, JPEG,
// GIF, BMP, and TIFF and WebP through the image format plugins), libheif for HEIF/HEIC and AVIF, which they
// cannot, and LibRaw for a camera's raw file, told by its name or by its TIFF layout (Qt's TIFF reader would read
// its small preview). The picture comes at its own depth (16-bit channels for deeper pictures and raw files, grey
// ones too), in the working colour space (sRGB) from the colour profile it embeds, converted by LittleCMS whatever
// the profile's kind (RGB, grey or CMYK, matrix or lookup tables; PictureProfile), or from a HEIF colour box or a
// PNG's cICP chunk (PQ and HLG tone-mapped to SDR; HdrStill); a PNG's bare gamma chunk is no profile. A CMYK JPEG's
// or TIFF's own inks are read (CmykJpeg, CmykTiff, where Qt's readers would turn them to RGB by formula) and
// converted through their profile, or as photo viewers show untagged CMYK where they have none. With
// setAutoTransform(true) it comes upright by its orientation tag, also for the WebP and PNG tags Qt's readers leave
// unread. A GIF is its first picture. Refused by every reader alike, so that what the readability check passes is what
// decodes: a picture whose decoded pixels would take more than allocationLimitBytes(), a file that does not hold its
// whole picture (holdsWholePicture()), and a raw file LibRaw cannot read. A picture read from its file is decoded whole
// once for every reader of the file as it is now (PictureDecodeCache), then scaled, converted and turned for each as it
// was read alone; a JPEG asked for smaller takes its reader's reduced read (a fraction of the cost) where no whole
// decode or larger reduced read of the file is held or under way, a vector picture is drawn at the size asked. An SVG
// drawing draws only what its file holds (SvgDrawing: nothing it names outside itself is read), its size read from its
// root element without parsing the rest, its drawing run as a call the end of the process's work leaves running. The
// calls mirror QImageReader's. One object per picture and thread.
class PictureReader {
 public:
  // The most a decoded picture may take, in MiB, whatever its depth.
  static constexpr int kAllocationLimitMegabytes = 1024;

  explicit PictureReader(const QString& path);
  // Reads from `device`, which must stay open while the reader lives.
  explicit PictureReader(QIODevice* device);
  ~PictureReader();
  PictureReader(const PictureReader&) = delete;
  PictureReader& operator=(const PictureReader&) = delete;

  // Whether the file holds a picture this build decodes (its header, not its pixels, is read).
  bool canRead();
  // Whether the file holds every byte of its picture, which a copy cut short does not though its header reads:
  // known by walking the file's structure where its format names every byte (PictureStructure; HEIF through
  // libheif), by decoding it otherwise. read() refuses a picture that is not whole.
  bool holdsWholePicture();
  // Whether the file is a camera's raw file that LibRaw opens (its sensor data may still be cut short).
  bool isCameraRaw();
  // Whether the file is an SVG drawing, which SvgDrawing reads: its refusals (errorString()) are in a person's words.
  bool isSvgDrawing() {
    inspect();
    return m_svgFile;
  }
  // Whether the file is a picture rather than a movie: one this reader reads, or a camera's raw file or a HEIF
  // picture it refuses, which no movie reader may show instead (FFmpeg would show a raw file's undeveloped mosaic
  // or its small preview). Every part of the editor that tells pictures from movies asks this; its header, not its
  // pixels, is read.
  bool isPicture();
  static bool isPictureFile(const QString& path);
  // The picture's size as stored, before its orientation; invalid when it cannot be read.
  QSize size();
  // The turn the picture's orientation tag asks for.
  QImageIOHandler::Transformations transformation();
  // size() after that turn.
  QSize uprightSize();
  // The layout read() gives.
  QImage::Format imageFormat();
  // Whether the decoded pixels would fit the limit; the reader refuses to decode what does not. Floats keeping a
  // picture's light or wide colours, made once it is scaled (setScaledSize), count at that size.
  bool fitsAllocationLimit();

  // Whether read() turns the picture upright (false by default, as Qt's readers).
  void setAutoTransform(bool enabled);
  // A PQ or HLG picture (a PNG's cICP chunk or a HEIF's colour box says so) is read with its light kept, for an HDR
  // output: float RGBA (HdrStill::withLightKept) instead of tone-mapped to 8-bit SDR. Off by default. Light past
  // `outputPeakNits`, the most the output shows (0 for no bound), rolls off within it.
  void setKeepsHdrLight(bool keeps, double outputPeakNits = 0) {
    m_keepsHdrLight = keeps;
    m_hdrOutputPeakNits = keeps ? outputPeakNits : 0;
  }
  // A picture whose colours reach outside sRGB's gamut (its ICC profile's, or a PQ or HLG PNG's cICP primaries) is
  // read with them kept, for an output wider than sRGB (Display P3, BT.2020): float RGBA in BT.709's primaries, the
  // parts outside their gamut negative (PictureProfile::toWideWorkingSpace, HdrStill::toneMappedKeepingGamut), instead
  // of cut into it; a HEIF picture's ICC profile or coding tags (its nclx box's, or its HEVC stream's) count too, its
  // decode then its own rather than the one the file's other readers share, and so are CMYK inks whose profile prints
  // colours sRGB cannot show (PictureProfile::cmykToWideWorkingSpace) and a camera's raw file (developed in ProPhoto's
  // primaries, RawPicture::decodeWide). Every other picture is read as it is without. Off by default.
  void setKeepsWideColour(bool keeps) { m_keepsWideColour = keeps; }
  // Asks for the picture scaled to `size` (in its stored orientation) as it is read.
  void setScaledSize(const QSize& size);
  // A camera's raw file asked for at no more than half its size each way may be developed by LibRaw's quick
  // half-size develop (a card's or a thumbnail's picture), unless its full develop is held already. Off by default:
  // every other path shows the full develop scaled down.
  void setAllowsHalfSizeDevelop(bool allows) { m_allowsHalfSizeDevelop = allows; }
  // Whether the decode is taken from, and kept for, the process's other readers of the file (PictureDecodeCache).
  // On by default. A file no other reader will read, such as a picture the process wrote only to read it back once
  // and then remove, is decoded for this reader alone: kept, its pixels would stay in the cache long after the file
  // is gone, under a key nothing asks for again.
  void setSharesDecode(bool shares) { m_sharesDecode = shares; }

  // The picture, or a null image with errorString() set.
  QImage read();
  QString errorString() const;

  // The file name suffixes of the formats read, lower case: Qt's readers' (with JPEG's other names), HEIF's and AVIF's
  // (their sequences' too, read as their first picture), and cameras' raw files'. What tells pictures from movies by
  // name alone, before a file is read (a file dialog's filters, the kind of a dropped or imported file, the Library's
  // kinds), asks this list or hasPictureName(); what may read the file asks isPicture().
  static QStringList fileSuffixes();
  // Whether a file's name says it is a picture: its suffix is one of fileSuffixes(), or names a camera's raw type.
  static bool hasPictureName(const QString& path);
  // Whether a file's name says it is a camera's raw file: by its suffix (NEF, CR2, ARW, DNG and the others) or by
  // the type its suffix names.
  static bool hasCameraRawName(const QString& path);

  // The bytes a decoded picture of `size` in `format` takes, counted as the readers count them against the limit.
  static std::int64_t decodedBytes(const QSize& size, QImage::Format format);
  // `picture` scaled smoothly to `size`, as Qt scales it; a large 24-bit picture (a HEIF's) first averaged down by
  // whole blocks in its own layout, as Qt's smooth scale would copy all of it to 32 bits first (a 108 MP photograph's
  // 432 MB, for every reader that scales it).
  static QImage smoothlyScaled(const QImage& picture, const QSize& size);
  static std::int64_t allocationLimitBytes() { return std::int64_t(kAllocationLimitMegabytes) << 20; }
  // The most pixels a picture decoded to `format` may have.
  static std::int64_t maximumPixels(QImage::Format format);

 private:
  void inspect();
  const PictureStructure& structure();
  // `picture` in the working colour space, from `profile`, the one its file embeds (or its reader read); with its
  // colours outside sRGB's kept where the reader keeps them and `mayKeepWide`.
  QImage inWorkingSpace(QImage picture, QByteArray profile, bool mayKeepWide);
  // Whether read() gives the picture in floats to keep its colours outside sRGB's gamut (setKeepsWideColour), as its
  // file's header tells.
  bool readsWideColours();
  // A Qt reader's picture as this reader gives it: an HDR PNG's signals mapped, any other's colours converted.
  QImage inWorkingSpaceOrMapped(QImage picture, const QByteArray& profile, QString& error);
  // A CMYK JPEG's inks decoded and converted through its profile (or as untagged CMYK when it has none); with `wide`,
  // with the colours outside sRGB's gamut its profile prints kept (PictureProfile::cmykToWideWorkingSpace).
  QImage cmykJpeg(const QByteArray& profile, QString& error, bool wide);
  // The same for a CMYK TIFF's.
  QImage cmykTiff(const QByteArray& profile, QString& error, bool wide);
  QImage scaledAsAsked(QImage picture) const;
  // An SVG drawing's size, from its root element where it declares one.
  QSize svgSize();
  // An SVG drawing drawn at the size asked, or its own, from what its file holds alone (SvgDrawing).
  QImage drawnSvg();
  // The HEIF picture's decode, as stored and in its own colours; those its coding tags name outside BT.709's gamut kept
  // with `keepsWideColour`; scaled to `scaledSize` before its colours are mapped where one is given.
  QImage decodedHeif(QString& error, bool keepsWideColour, QSize scaledSize);
  // The raw file's develop, shared with every other reader of the file as it is now.
  QImage developedRaw();
  // What `decode` gives (the picture whole, as stored), taken from the process's decodes of the file as it is now
  // where another reader decoded it (PictureDecodeCache), decoded and kept there otherwise; `lightKept` when the
  // decode keeps an HDR picture's light, which makes it a decode of its own; `reducedSize`, a reduced read's size.
  QImage sharedDecode(PictureDecodeCache::Develop develop, bool lightKept,
                      const std::function<QImage(QString& error)>& decode, const QSize& reducedSize = {});

  QString m_path;
  QIODevice* m_device = nullptr;
  std::unique_ptr<QIODevice> m_ownDevice;
  std::unique_ptr<QImageReader> m_qt;
  std::unique_ptr<HeifPicture> m_heif;
  // Shared with its develop, which the end of the process's work may leave running after the reader has gone.
  std::shared_ptr<const RawPicture> m_raw;
  bool m_inspected = false;
  bool m_heifFile = false;
  bool m_rawFile = false;
  bool m_keepsHdrLight = false;
  double m_hdrOutputPeakNits = 0;
  bool m_keepsWideColour = false;
  // Whether the profile the file's header embeds holds colours outside sRGB's gamut, once asked.
  std::optional<bool> m_wideProfile;
  bool m_allowsHalfSizeDevelop = false;
  bool m_sharesDecode = true;
  std::optional<bool> m_rawWhole;
  // A TIFF of inks, and its layout; a JPEG of four colours; a PNG whose cICP chunk names PQ or HLG, and its tags.
  std::optional<CmykTiff::Layout> m_cmykTiff;
  bool m_cmykJpeg = false;
  std::optional<HdrStill::CodingTags> m_hdrPng;
  std::optional<PictureStructure> m_structure;
  // The orientation read from the file's own tag, where Qt's reader does not read it.
  std::optional<QImageIOHandler::Transformations> m_ownTransformation;
  // An SVG drawing (or a gzip-compressed one), which Qt's reader never reads from its file; its size and wholeness,
  // once asked.
  bool m_svgFile = false;
  std::optional<QSize> m_svgSize;
  std::optional<bool> m_svgWhole;
  // An MNG's frame size, from its header chunk: Qt's reader gives none before it decodes.
  std::optional<QSize> m_mngFrameSize;
  bool m_autoTransform = false;
  QSize m_scaledSize;
  QString m_error;
};

}  // namespace vorn
