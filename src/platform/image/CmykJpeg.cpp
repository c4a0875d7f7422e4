#include "platform/image/CmykJpeg.h"

#include <QIODevice>

#include <csetjmp>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

namespace vorn {

namespace {

// libjpeg reports a fatal error by calling this, which must not return: it jumps back to the decode.
struct JpegFailure {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void failJpeg(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->back, 1);
}

// Its warnings (a corrupt segment it passes over) are not written to the standard error.
void quietJpeg(j_common_ptr, int) {}

// Decodes into `out`, which holds room for the inks once the header is read; only plain data lives across the jump.
// Returns 0 when done, 1 for a JPEG that is no CMYK one, 2 when the inks would not fit, 3 when libjpeg failed.
int decodeInks(const unsigned char* data, unsigned long size, qint64 mostBytes, CmykJpeg::Inks* out, char* message) {
  jpeg_decompress_struct info;
  JpegFailure failure;
  info.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = failJpeg;
  failure.manager.emit_message = quietJpeg;
  failure.message[0] = 0;
  jpeg_create_decompress(&info);
  if (setjmp(failure.back)) {
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", failure.message);
    jpeg_destroy_decompress(&info);
    return 3;
  }
  jpeg_mem_src(&info, data, size);
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space != JCS_CMYK && info.jpeg_color_space != JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return 1;
  }
  if (qint64(info.image_width) * qint64(info.image_height) * 4 > mostBytes) {
    jpeg_destroy_decompress(&info);
    return 2;
  }
  info.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&info);
  out->width = int(info.output_width);
  out->height = int(info.output_height);
  out->inverted = info.saw_Adobe_marker;
  out->values.resize(qsizetype(out->width) * out->height * 4);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = reinterpret_cast<JSAMPROW>(out->values.data()) + qsizetype(info.output_scanline) * out->width * 4;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

// Past these the header is not walked further: the frame header comes before the first scan.
constexpr int kMostJpegSegments = 4096;

}  // namespace

bool CmykJpeg::holdsInks(QIODevice& device) {
  if (!device.isOpen() || device.isSequential()) return false;
  const qint64 start = device.pos();
  bool inks = false;
  qint64 at = 2;
  for (int segment = 0; segment < kMostJpegSegments && device.seek(at); ++segment) {
    const QByteArray head = device.read(4);
    if (head.size() < 2 || std::uint8_t(head[0]) != 0xFF) break;
    const std::uint8_t marker = std::uint8_t(head[1]);
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9 || head.size() < 4) break;
    const qint64 length = (qint64(std::uint8_t(head[2])) << 8) | std::uint8_t(head[3]);
    if (length < 2) break;
    // Every start of frame but the huffman table, the arithmetic coding conditions and the hierarchical expansion.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      // Its precision, height and width come before the number of its components.
      const QByteArray frame = length >= 8 ? device.read(6) : QByteArray();
      inks = frame.size() == 6 && std::uint8_t(frame[5]) == 4;
      break;
    }
    at += 2 + length;
  }
  device.seek(start);
  return inks;
}

std::optional<CmykJpeg::Inks> CmykJpeg::decode(const QByteArray& bytes, qint64 mostBytes, QString& error) {
  Inks inks;
  char message[JMSG_LENGTH_MAX] = {};
  switch (decodeInks(reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long>(bytes.size()), mostBytes, &inks, message)) {
    case 0:
      return inks;
    case 1:
      error = QStringLiteral("the JPEG holds no inks");
      return std::nullopt;
    case 2:
      error = QStringLiteral("the picture exceeds the allocation limit");
      return std::nullopt;
    default:
      error = QString::fromLocal8Bit(message);
      if (error.isEmpty()) error = QStringLiteral("the JPEG could not be decoded");
      return std::nullopt;
  }
}

}  // namespace vorn
