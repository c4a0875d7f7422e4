#include "platform/image/CmykJpeg.h"

#include <csetjmp>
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

}  // namespace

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
