/*
 * Gives the Library screens their fonts, rounded shapes and the filtering and sorting of item
 * lists. capsule() draws through roundedRect(), which restores the painter's state when done.
 * newestFirstMatching() cleans its query with trimmedSpacesAndTabs() before comparing names.
 */
#include "library/views/LibraryScreenChrome.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <vector>

namespace vorn::LibraryChrome {

QFont font(double size, VornTypography::Weight weight, VornTypography::TextStyle relativeTo) {
  return VornTypography::Role{VornTypography::Family::system, size, weight, relativeTo, false, false}.font();
}

void roundedRect(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& stroke,
                 double strokeWidth) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (fill.alpha() > 0) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(rect, radius, radius);
  }
  if (stroke.alpha() > 0 && strokeWidth > 0) {
    // A pen is centred on its path, so the path moves in by half the width to keep the stroke
    // inside the edge. With width 0.5 and radius 8, the inset is 0.25 and the radius 7.75.
    const double half = strokeWidth / 2;
    painter.setPen(QPen(stroke, strokeWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius - half, radius - half);
  }
  painter.restore();
}

void capsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& stroke, double strokeWidth) {
  roundedRect(painter, rect, rect.height() / 2, fill, stroke, strokeWidth);
}

QString trimmedSpacesAndTabs(const QString& text) {
  // Unicode space separators and the tab; QString::trimmed would also take the line breaks.
  auto isTrimmed = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
  // A line break stops the trimming and keeps what lies inside it: "\t a \n" becomes "a \n". Text
  // of nothing but spaces moves start up to end and gives an empty string.
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isTrimmed(text.at(start))) ++start;
  while (end > start && isTrimmed(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

QList<LibraryItem> newestFirstMatching(const QList<LibraryItem>& items,
                                       const std::function<bool(const LibraryItem&)>& admits, const QString& search) {
  const QString query = trimmedSpacesAndTabs(search).toLower();
  // Sorting pointers moves eight bytes a step instead of a whole item.
  std::vector<const LibraryItem*> kept;
  // The pointers refer into `items`, which must stay unchanged until the copies below are made.
  kept.reserve(std::size_t(items.size()));
  for (const LibraryItem& item : items) {
    if (!admits(item)) continue;
    if (!query.isEmpty() && !item.name.toLower().contains(query)) continue;
    kept.push_back(&item);
  }
  // Stability keeps ties in order: items added at 5, 9 and 5 come out as 9, the first 5, then the
  // second.
  std::stable_sort(kept.begin(), kept.end(),
                   [](const LibraryItem* a, const LibraryItem* b) { return a->addedAt > b->addedAt; });
  QList<LibraryItem> shown;
  shown.reserve(qsizetype(kept.size()));
  for (const LibraryItem* item : kept) shown.append(*item);
  return shown;
}

}  // namespace vorn::LibraryChrome
