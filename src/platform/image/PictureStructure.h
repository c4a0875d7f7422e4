#pragma once

class QByteArray;
class QIODevice;

namespace vorn {

// What a picture file's own structure says, read without decoding its pixels: whether the bytes of its picture are
// all there, whether a PNG embeds an ICC profile, and whether a TIFF is a camera's raw file. PictureReader asks it,
// so that the readability check and every reader refuse alike what Qt's readers take in part: a PNG or WebP cut
// after its header, which they refuse only once they decode, and a JPEG or BMP cut short, which they fill with grey
// or black and give as if whole; and a raw file whose first picture is its small preview.
//
// PNG is walked chunk by chunk to its end chunk; JPEG marker by marker, its coded data scanned to the end marker;
// GIF block by block to its end mark; BMP by the rows its header names; TIFF by the strips or tiles of its first
// directory; WebP by its RIFF chunks. Any other format (HEIF among them, which libheif
// checks as it opens) is not walked. The device is read from its start and left where it was; a sequential
// device is not walked.
class PictureStructure {
 public:
  enum class Format { notWalked, png, jpeg, gif, bmp, tiff, webp };

  static PictureStructure of(QIODevice& device);
  // Whether a file's first bytes are a TIFF header (classic or BigTIFF), whose walk reads its directories only.
  static bool isTiffHeader(const QByteArray& leadingBytes);

  Format format() const { return m_format; }
  // Whether the file holds every byte of its picture; true for what is not walked.
  bool isWhole() const { return m_whole; }
  // A PNG with an iCCP chunk before its pixels. (Qt's reader gives a PNG with only a gamma chunk a colour space too.)
  bool embedsIccProfile() const { return m_iccProfile; }
  // A TIFF laid out as a camera's raw file: a DNG version, a colour filter array or linear raw picture, a raw
  // maker's compression, Canon's "CR" mark, or a first directory that says it is a reduced copy of another.
  bool isCameraRaw() const { return m_cameraRaw; }

 private:
  Format m_format = Format::notWalked;
  bool m_whole = true;
  bool m_iccProfile = false;
  bool m_cameraRaw = false;
};

}  // namespace vorn
