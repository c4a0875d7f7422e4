/*
 * Supplies the trimmed names and categories that the store saves, with a fallback for blank ones,
 * and the date given to records that carry none.
 */
#include "generation/SystemPrompt.h"

namespace vorn {

QString SystemPrompt::normalizedName(const QString& name, const QString& fallback) {
  const QString trimmed = name.trimmed();
  return trimmed.isEmpty() ? fallback : trimmed;
}

QString SystemPrompt::normalizedCategory(const QString& category) {
  const QString trimmed = category.trimmed();
  return trimmed.isEmpty() ? kDefaultCategory : trimmed;
}

QDateTime SystemPrompt::distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC); }

}  // namespace vorn
