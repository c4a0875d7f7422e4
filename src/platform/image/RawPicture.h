#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <memory>

class QIODevice;

namespace vorn {

// A camera's raw picture (CR2, CR3, NEF, ARW, RAF, ORF, DNG and the other formats LibRaw reads), developed as a
// photo viewer develops it: the camera's own white balance, demosaiced, in sRGB with sRGB's curve, at 16 bits a
// channel, or for a wide output in ProPhoto's primaries and linear light. PictureReader reads raw files through it, so
// every path a picture takes gets them. LibRaw keeps its state in its object, so each decode makes its own; the object
// here only holds what opening the file told.
class RawPicture {
 public:
  ~RawPicture();
  RawPicture(const RawPicture&) = delete;
  RawPicture& operator=(const RawPicture&) = delete;

  // Reads the file's metadata (not its pixels); none, with `error` set, when LibRaw cannot read it.
  static std::unique_ptr<RawPicture> open(const QString& path, QString& error);
  // The same from the bytes `device` holds, read whole (at most `mostBytes` of them).
  static std::unique_ptr<RawPicture> open(QIODevice& device, qint64 mostBytes, QString& error);

  // The developed picture's size before its orientation.
  QSize size() const { return m_size; }
  // The Exif orientation (1 to 8) the file's own tag gives.
  int orientation() const { return m_orientation; }

  // Whether the sensor's data are all in the file: they unpack without running out.
  bool unpacks(QString& error) const;
  // The developed picture as stored (not turned), RGBX64 tagged sRGB; null with `error` set when it cannot be.
  // `halfSize` asks for LibRaw's quick develop at half the size, for a picture shown that small or smaller. Its
  // pixels are LibRaw's develop itself, which keeps LibRaw's object (about a megabyte) until its last copy goes.
  QImage decode(QString& error, bool halfSize = false) const;

  // A develop for an output wider than sRGB (Display P3, BT.2020), whose colours decode() would cut to sRGB's gamut:
  // LibRaw's in ProPhoto's primaries, which hold every colour a camera tells, in linear light, as stored (RGBX64), and
  // the level (of 65535) that is white in it, where LibRaw's own sRGB develop puts white (its 99th percentile of each
  // channel), so that the colours sRGB holds come out as decode() gives them.
  struct WideDevelop {
    QImage linear;
    float white = 65535;
  };
  WideDevelop decodeWide(QString& error) const;
  // `linear`, a wide develop or a part of it scaled, in the working space with nothing cut but light past its
  // `white` (each channel in ProPhoto's primaries, as LibRaw cuts it in sRGB's): RGBA32FPx4_Premultiplied tagged sRGB,
  // opaque, BT.709's primaries and the sRGB curve carried on past 1 and mirrored below 0, where the parts of colours
  // outside sRGB's gamut lie. Null when out of memory.
  static QImage wideInWorkingSpace(const QImage& linear, float white);

 private:
  RawPicture() = default;
  bool readMetadata(QString& error);
  // LibRaw's develop, in sRGB with sRGB's curve, or `wide` in ProPhoto's primaries in linear light left as bright as
  // its sensor's data are (decodeWide).
  QImage develop(QString& error, bool halfSize, bool wide) const;

  QString m_path;
  // The file's bytes when it was read from a device.
  QByteArray m_bytes;
  QSize m_size;
  int m_orientation = 1;
};

}  // namespace vorn
