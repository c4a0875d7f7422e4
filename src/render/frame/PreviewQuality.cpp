#include "render/frame/PreviewQuality.h"

namespace vorn {

double scale(PreviewQuality quality) {
  switch (quality) {
    case PreviewQuality::quarter: return 0.25;
    case PreviewQuality::half: return 0.5;
    case PreviewQuality::full: return 1.0;
  }
  return 0.5;
}

QString toString(PreviewQuality quality) {
  switch (quality) {
    case PreviewQuality::quarter: return QStringLiteral("quarter");
    case PreviewQuality::half: return QStringLiteral("half");
    case PreviewQuality::full: return QStringLiteral("full");
  }
  return QStringLiteral("half");
}

QString PreviewQualitySetting::storedForm() const {
  if (isAuto) return QStringLiteral("auto");
  return QStringLiteral("fixed:") + toString(tier);
}

PreviewQualitySetting PreviewQualitySetting::fromStoredForm(const QString& text) {
  if (text == QLatin1String("auto")) return automatic();
  static const QString prefix = QStringLiteral("fixed:");
  if (!text.startsWith(prefix)) return fixed(PreviewQuality::half);
  const QStringView rest = QStringView(text).mid(prefix.size());
  if (rest == QLatin1String("quarter")) return fixed(PreviewQuality::quarter);
  if (rest == QLatin1String("full")) return fixed(PreviewQuality::full);
  return fixed(PreviewQuality::half);
}

}  // namespace vorn
