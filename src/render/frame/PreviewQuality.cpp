/*
 * Maps a preview tier to its scale, name and frame size, and a user's setting to the tier to
 * render at. The scale feeds the size calculation, and the tier's name feeds both hashes and the
 * stored text. A fixed setting resolves to its own tier, while an automatic one depends on the
 * tier passed in as last resolved, so the caller has to keep that between calls.
 */
#include "render/frame/PreviewQuality.h"

#include "model/Hasher.h"

#include <cmath>

namespace vorn {

double scale(PreviewQuality quality) {
  switch (quality) {
    case PreviewQuality::quarter:
      return 0.25;
    case PreviewQuality::half:
      return 0.5;
    case PreviewQuality::full:
      return 1.0;
  }
  // Reached only by a value outside the three enumerators, which counts as half here and in
  // toString.
  return 0.5;
}

QString toString(PreviewQuality quality) {
  switch (quality) {
    case PreviewQuality::quarter:
      return QStringLiteral("quarter");
    case PreviewQuality::half:
      return QStringLiteral("half");
    case PreviewQuality::full:
      return QStringLiteral("full");
  }
  return QStringLiteral("half");
}

std::optional<PreviewQuality> previewQualityFromString(QStringView text) {
  if (text == QLatin1String("quarter")) return PreviewQuality::quarter;
  if (text == QLatin1String("half")) return PreviewQuality::half;
  if (text == QLatin1String("full")) return PreviewQuality::full;
  return std::nullopt;
}

const QList<PreviewQuality>& allPreviewQualities() {
  static const QList<PreviewQuality> all{PreviewQuality::quarter, PreviewQuality::half, PreviewQuality::full};
  return all;
}

PreviewQuality reduced(PreviewQuality quality, std::int64_t steps) {
  if (steps <= 0) return quality;
  // Capping at 2, the distance from full to quarter, keeps a huge step count from overflowing the
  // subtraction. Half lowered by 5 gives 1 - 2 = -1, which is then raised to 0, quarter.
  const std::int64_t index = std::int64_t(quality) - std::min<std::int64_t>(steps, 2);
  return PreviewQuality(std::max<std::int64_t>(index, 0));
}

QSizeF renderSizeAt(const QSizeF& baseSize, PreviewQuality quality) {
  // std::round rounds halves away from zero.
  return QSizeF(std::round(baseSize.width() * scale(quality)), std::round(baseSize.height() * scale(quality)));
}

std::size_t qHash(PreviewQuality quality, std::size_t seed) { return qHash(toString(quality), seed); }

PreviewQuality PreviewQualitySetting::resolved(PreviewQuality lastResolved, double widestSurfacePixels,
                                               double baseRenderWidth) const {
  if (!isAuto) return tier;
  // Written so that NaN fails each test and falls to full.
  if (!(baseRenderWidth > 0) || !(widestSurfacePixels > 0)) return PreviewQuality::full;
  // Each boundary has a band in which the last tier holds: 0.225 to 0.275 and 0.45 to 0.55. A 960
  // pixel surface over a 1920 base gives 0.5, which stays full from full but is half from half or
  // quarter.
  const double r = widestSurfacePixels / baseRenderWidth;
  switch (lastResolved) {
    case PreviewQuality::quarter:
      if (r <= 0.275) return PreviewQuality::quarter;
      return r <= 0.55 ? PreviewQuality::half : PreviewQuality::full;
    case PreviewQuality::half:
      if (r < 0.225) return PreviewQuality::quarter;
      return r <= 0.55 ? PreviewQuality::half : PreviewQuality::full;
    case PreviewQuality::full:
      if (r < 0.225) return PreviewQuality::quarter;
      return r < 0.45 ? PreviewQuality::half : PreviewQuality::full;
  }
  return PreviewQuality::full;
}

std::size_t qHash(const PreviewQualitySetting& setting, std::size_t seed) {
  Hasher hasher(seed);
  // The tier is left out for automatic because equality ignores it there, and equal settings must
  // hash alike.
  if (setting.isAuto) {
    hasher.addInt64(0);
  } else {
    hasher.addInt64(1);
    hasher.addString(toString(setting.tier));
  }
  return hasher.finalize();
}

QString PreviewQualitySetting::storedForm() const {
  if (isAuto) return QStringLiteral("auto");
  // fromStoredForm matches these words with its own literals, so a name changed only in toString
  // would read back as half.
  return QStringLiteral("fixed:") + toString(tier);
}

PreviewQualitySetting PreviewQualitySetting::fromStoredForm(const QString& text) {
  if (text == QLatin1String("auto")) return automatic();
  static const QString prefix = QStringLiteral("fixed:");
  if (!text.startsWith(prefix)) return fixed(PreviewQuality::half);
  const QStringView rest = QStringView(text).mid(prefix.size());
  if (rest == QLatin1String("quarter")) return fixed(PreviewQuality::quarter);
  if (rest == QLatin1String("full")) return fixed(PreviewQuality::full);
  // "fixed:half" has no test of its own and lands here with the unknown words.
  return fixed(PreviewQuality::half);
}

}  // namespace vorn
