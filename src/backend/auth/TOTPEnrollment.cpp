#include "backend/auth/TOTPEnrollment.h"

#include <QPainter>

#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vorn {
namespace {

// The blank border every reader expects around the code, in modules.
constexpr int kQuietZoneModules = 4;

}  // namespace

std::optional<QUrl> TOTPEnrollment::provisioningURL() const {
  const QUrl url(provisioningURI, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("otpauth")) return std::nullopt;
  return url;
}

std::optional<QString> TOTPEnrollment::accountLabel() const {
  const std::optional<QUrl> url = provisioningURL();
  if (!url) return std::nullopt;
  QString path = url->path(QUrl::FullyEncoded);
  qsizetype start = 0;
  qsizetype end = path.size();
  while (start < end && path.at(start) == QLatin1Char('/')) ++start;
  while (end > start && path.at(end - 1) == QLatin1Char('/')) --end;
  path = path.mid(start, end - start);
  if (path.isEmpty()) return std::nullopt;
  const QByteArray decoded = QByteArray::fromPercentEncoding(path.toUtf8());
  const QString text = QString::fromUtf8(decoded);
  // Escapes that do not decode to UTF-8 leave the label as it stands.
  if (text.contains(QChar::ReplacementCharacter) && !path.contains(QChar::ReplacementCharacter)) return path;
  return text;
}

QString TOTPEnrollment::formattedSecret() const {
  QString compact;
  for (const QChar c : secretBase32) {
    if (!c.isSpace()) compact.append(c);
  }
  QStringList groups;
  for (qsizetype i = 0; i < compact.size(); i += 4) groups.append(compact.mid(i, 4));
  return groups.join(QLatin1Char(' '));
}

std::optional<QImage> TOTPEnrollment::qrCodeImage(const QString& text, double side) {
  if (text.isEmpty() || !(side > 0)) return std::nullopt;
  const QByteArray message = text.toUtf8();
  const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
      QRcode_encodeData(int(message.size()), reinterpret_cast<const unsigned char*>(message.constData()), 0, QR_ECLEVEL_M),
      &QRcode_free);
  if (!code) return std::nullopt;
  const int modules = code->width + 2 * kQuietZoneModules;
  const int scale = std::max(1, int(std::floor(side / modules)));
  const int pixels = modules * scale;
  QImage image(pixels, pixels, QImage::Format_RGB32);
  if (image.isNull()) return std::nullopt;
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < code->width; ++y) {
    for (int x = 0; x < code->width; ++x) {
      // The lowest bit of each module says whether it is dark.
      if (code->data[y * code->width + x] & 1) {
        painter.fillRect((x + kQuietZoneModules) * scale, (y + kQuietZoneModules) * scale, scale, scale, Qt::black);
      }
    }
  }
  painter.end();
  // Shown at `side` logical pixels whatever the whole-number scale gave.
  image.setDevicePixelRatio(double(pixels) / side);
  return image;
}

bool isSixDigitCode(const QString& typed) {
  // Counted in code points, so a digit outside the basic plane is one character, not two.
  const QList<uint> characters = typed.trimmed().toUcs4();
  return characters.size() == 6 &&
         std::all_of(characters.begin(), characters.end(), [](uint c) { return QChar::isNumber(char32_t(c)); });
}

std::optional<SecondFactorEntry> parseSecondFactor(const QString& typed) {
  const QString trimmed = typed.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  if (isSixDigitCode(trimmed)) return SecondFactorEntry{SecondFactorEntry::Kind::code, trimmed};
  return SecondFactorEntry{SecondFactorEntry::Kind::recoveryCode, trimmed.toLower()};
}

}  // namespace vorn
