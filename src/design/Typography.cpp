/*
 * Builds the two interface fonts from the platform's own fixed-width and general fonts, so callers
 * choose only size and weight while the family comes from the system.
 */
#include "design/Typography.h"

#include <QFontDatabase>

namespace vorn::Typography {

QFont technical(double pointSize, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  font.setStyleHint(QFont::Monospace);
  return font;
}

QFont system(double pointSize, QFont::Weight weight) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setPointSizeF(pointSize);
  font.setWeight(weight);
  return font;
}

}  // namespace vorn::Typography
