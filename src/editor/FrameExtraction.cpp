#include "editor/FrameExtraction.h"

#include <QString>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace frame_extraction {

double frameRate(const Asset& asset) {
  const auto entry = asset.metadata.constFind(QStringLiteral("fps"));
  if (entry == asset.metadata.constEnd()) return kDefaultFrameRate;
  const QString& text = *entry;
  // The whole text must be the number: a space before or after it makes it unusable.
  if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return kDefaultFrameRate;
  bool ok = false;
  const double rate = text.toDouble(&ok);
  return ok && std::isfinite(rate) && rate > 0 ? rate : kDefaultFrameRate;
}

double lastFrameSeconds(const Asset& asset) {
  const double last = asset.duration.value_or(0) - 1.0 / frameRate(asset);
  return last > 0 ? last : 0;
}

double timeUsed(const Asset& asset, std::optional<double> requested) {
  const double last = lastFrameSeconds(asset);
  if (!requested) return last;
  const double asked = *requested > 0 ? *requested : 0;  // negative and NaN count as 0
  return std::min(asked, last);
}

QString label(const QString& sourceLabel, std::optional<double> requested, double seconds) {
  if (!requested) return sourceLabel + QStringLiteral(" · LAST FRAME");
  return sourceLabel + QStringLiteral(" · FRAME @ ") + QString::asprintf("%.2fS", seconds);
}

}  // namespace frame_extraction

}  // namespace vorn
