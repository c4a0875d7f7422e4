/*
 * Finds a content type from a file's leading bytes or from its name, and maps a type back to a
 * file extension. mimeTypeOfFile joins the first two, with the bytes taking precedence. The tables
 * are built on first use and only read afterwards, so calls do not affect each other. They are not
 * exact inverses: "jpeg" and "m4v" lead to types that come back as "jpg" and "mp4".
 */
#include "generation/service/GenerationMimeType.h"

#include <QFileInfo>
#include <QHash>

namespace vorn {
namespace {

// Whether `bytes` holds `ascii` at `offset`; a shorter buffer does not.
bool hasASCII(QByteArrayView bytes, QByteArrayView ascii, qsizetype offset) {
  // Has to come before sliced, which requires the range to lie inside the view. Looking for "WEBP"
  // at offset 8 thus needs at least 12 bytes.
  if (bytes.size() < offset + ascii.size()) return false;
  return bytes.sliced(offset, ascii.size()) == ascii;
}

}  // namespace

std::optional<QString> mimeTypeSniffing(QByteArrayView bytes) {
  if (hasASCII(bytes, QByteArrayView("\x89PNG\r\n\x1a\n", 8), 0)) return QStringLiteral("image/png");
  if (hasASCII(bytes, QByteArrayView("\xff\xd8\xff", 3), 0)) return QStringLiteral("image/jpeg");
  if (hasASCII(bytes, "GIF87a", 0) || hasASCII(bytes, "GIF89a", 0)) return QStringLiteral("image/gif");
  // RIFF is a container that WAV files use too, so the form name after the four-byte size field
  // must match as well.
  if (hasASCII(bytes, "RIFF", 0) && hasASCII(bytes, "WEBP", 8)) return QStringLiteral("image/webp");
  return std::nullopt;
}

QString mimeTypeForPathExtension(const QString& path) {
  static const QHash<QString, QString> kByExtension{
      {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},   {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
      {QStringLiteral("png"), QStringLiteral("image/png")},    {QStringLiteral("webp"), QStringLiteral("image/webp")},
      {QStringLiteral("gif"), QStringLiteral("image/gif")},    {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
      {QStringLiteral("m4v"), QStringLiteral("video/mp4")},    {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
      {QStringLiteral("webm"), QStringLiteral("video/webm")},  {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
      {QStringLiteral("m4a"), QStringLiteral("audio/mp4")},    {QStringLiteral("wav"), QStringLiteral("audio/wav")},
      {QStringLiteral("ogg"), QStringLiteral("audio/ogg")},    {QStringLiteral("flac"), QStringLiteral("audio/flac")},
      {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
  };
  // suffix() is what follows the last dot, so "a.b.PNG" is looked up as "png". A name without an
  // extension gets the fallback.
  return kByExtension.value(QFileInfo(path).suffix().toLower(), QStringLiteral("application/octet-stream"));
}

std::optional<QString> fileExtensionForMimeType(const QString& mime) {
  static const QHash<QString, QString> kByType{
      {QStringLiteral("image/jpeg"), QStringLiteral("jpg")},  {QStringLiteral("image/png"), QStringLiteral("png")},
      {QStringLiteral("image/webp"), QStringLiteral("webp")}, {QStringLiteral("image/gif"), QStringLiteral("gif")},
      {QStringLiteral("video/mp4"), QStringLiteral("mp4")},   {QStringLiteral("video/quicktime"), QStringLiteral("mov")},
      {QStringLiteral("video/webm"), QStringLiteral("webm")}, {QStringLiteral("audio/mpeg"), QStringLiteral("mp3")},
      {QStringLiteral("audio/mp4"), QStringLiteral("m4a")},   {QStringLiteral("audio/wav"), QStringLiteral("wav")},
      {QStringLiteral("audio/ogg"), QStringLiteral("ogg")},   {QStringLiteral("audio/flac"), QStringLiteral("flac")},
      {QStringLiteral("application/pdf"), QStringLiteral("pdf")},
  };
  // The whole string has to match, so a type followed by parameters is not found.
  const auto found = kByType.constFind(mime.toLower());
  if (found == kByType.cend()) return std::nullopt;
  return *found;
}

QString mimeTypeOfFile(QByteArrayView bytes, const QString& path) {
  // value_or takes a finished value, so the table lookup runs even when the bytes were recognised.
  return mimeTypeSniffing(bytes).value_or(mimeTypeForPathExtension(path));
}

}  // namespace vorn
