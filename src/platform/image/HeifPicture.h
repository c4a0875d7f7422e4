#pragma once

#include "platform/image/HdrStill.h"

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

namespace vorn {

// HEIF pictures (HEIC from phones and cameras, and AVIF), which Qt's image readers cannot read, through libheif:
// the primary image's size, depth and pixels, upright by the file's own rotation and mirroring (libheif turns the
// picture as it decodes, so there is no orientation left to apply), and the still export's HEIC writer.
// PictureReader reads through it and ImageExporter writes through it. One object per file, used by one thread at a
// time; the device it reads must stay open while the object lives.
class HeifPicture {
 public:
  ~HeifPicture();
  HeifPicture(const HeifPicture&) = delete;
  HeifPicture& operator=(const HeifPicture&) = delete;

  // Whether a file's first bytes are those of a HEIF or AVIF picture: an "ftyp" box whose brands name a still
  // picture format libheif decodes.
  static bool isHeifHeader(const QByteArray& leadingBytes);

  // Reads the file's boxes (not its pixels) from `device`; none, with `error` set, when it is no HEIF picture this
  // build can decode.
  static std::unique_ptr<HeifPicture> open(QIODevice& device, QString& error);

  // The primary image's size as it is shown (after its rotation).
  QSize size() const { return m_size; }
  // Bits a colour channel holds: 8, 10 or 12.
  int bitDepth() const { return m_bitDepth; }
  bool hasAlpha() const { return m_alpha; }
  // The layout decode() gives: 8-bit RGB(A) for eight bits, 16-bit RGBA for deeper pictures, 8-bit RGBA for a PQ or
  // HLG one, tone-mapped to SDR.
  QImage::Format imageFormat() const;
  // A PQ or HLG picture decodes with its light kept (HdrStill::withLightKept, float RGBA) instead of tone-mapped,
  // light past `outputPeakNits` (0 for no bound) rolling off within it.
  void setKeepsHdrLight(bool keeps, double outputPeakNits = 0) {
    m_keepsHdrLight = keeps;
    m_hdrOutputPeakNits = keeps ? outputPeakNits : 0;
  }
  // A picture whose coding tags name primaries wider than BT.709's (tagsHoldWideColours) decodes with its colours
  // outside BT.709's gamut kept, for an output wider than sRGB: float RGBA (HdrStill::toneMappedKeepingGamut).
  void setKeepsWideColour(bool keeps) { m_keepsWideColour = keeps; }
  // The picture scaled to `size` as it is decoded, before its colours are mapped (floats keeping its light or wide
  // colours then take that size's memory, not the whole picture's); its peak is still read from the whole picture.
  // None, an invalid size, keeps its own size.
  void setScaledSize(QSize size) { m_scaledSize = size; }
  // Whether the coding tags its colours are taken to the working space by (an nclx colour box's, or where the file
  // has no colour box its HEVC stream's) name primaries wider than BT.709's (Display P3's, BT.2020's). A picture with
  // an ICC profile has none: the profile says.
  bool tagsHoldWideColours() const;

  // The primary image's pixels, upright, deeper pictures scaled to the full 16-bit range; taken to the working space
  // (sRGB) as its nclx colour box says, or its HEVC stream's own tags where it has no colour box (a PQ or HLG picture
  // tone-mapped to SDR), or left in the colours of its ICC profile (iccProfile()), tagged with its colour space where
  // this platform knows it. Null, with `error` set, when the pixels cannot be decoded.
  QImage decode(QString& error) const;

  // The ICC profile the file's colour box holds; empty when it holds none.
  QByteArray iccProfile() const;

  struct WriteOptions {
    // 8, or 10 for a picture drawn from 16-bit channels.
    int bitDepth = 8;
    // Lossy quality, 0 to 100.
    int quality = 95;
    bool alpha = false;
    // The colour space the pixels are in, written as its ICC profile; none writes no profile.
    QColorSpace colorSpace;
  };
  // Writes `image` as a HEIC file at `path`; an error text when it cannot.
  static std::optional<QString> write(const QImage& image, const QString& path, const WriteOptions& options);
  // Whether this build holds a HEIC encoder.
  static bool canWrite();

  // The layout the coded pixels are decoded into, before any tone mapping.
  QImage::Format codedFormat() const;

 private:
  struct Handle;
  explicit HeifPicture(std::unique_ptr<Handle> handle);

  std::unique_ptr<Handle> m_handle;
  QSize m_size;
  int m_bitDepth = 8;
  bool m_alpha = false;
  bool m_premultiplied = false;
  // The H.273 primaries and transfer its colours are coded with, from its nclx colour box, or from its HEVC stream's
  // sequence parameters where it has no colour box (libheif hands those on to no one); none with an ICC profile or
  // where neither names them.
  std::optional<HdrStill::CodingTags> m_tags;
  // Those tags name PQ or HLG.
  bool m_hdr = false;
  bool m_keepsHdrLight = false;
  double m_hdrOutputPeakNits = 0;
  bool m_keepsWideColour = false;
  QSize m_scaledSize;
};

}  // namespace vorn
