/*
 * Draws a named symbol by turning a centre and point size into a square and handing name, square
 * and colour to SymbolImage, which also answers whether a name exists. No picture is held here, so
 * a changed size or colour shows at the next paint. The list of names stands apart: neither
 * drawing nor the existence test consults it.
 */
#include "design/foundation/VornIcon.h"

#include "design/SymbolImage.h"

#include <QPainter>
#include <QRectF>

namespace vorn {

bool VornIcon::paint(QPainter& painter, const QPointF& centre) const {
  const QSizeF box = sizeHint();
  // The centre becomes a top-left corner by stepping back half the box: size 10 gives a box of 12,
  // so a centre of (50, 50) puts the corner at (44, 44). Nothing is rounded, so an odd size can
  // land on fractions of a pixel.
  const QRectF rect(centre.x() - box.width() / 2, centre.y() - box.height() / 2, box.width(), box.height());
  return SymbolImage::draw(painter, m_systemName, rect, m_color);
}

bool VornIcon::exists(const QString& systemName) { return SymbolImage::exists(systemName); }

const QStringList& VornIcon::designSymbolNames() {
  // Built once, on the first call, and shared by later ones, so callers may keep the reference. A
  // name added here must also be known to SymbolImage, since listing it does not make it drawable.
  static const QStringList names = {
      // buttons, dialogs and rows
      QStringLiteral("xmark"),
      QStringLiteral("xmark.circle.fill"),
      QStringLiteral("xmark.octagon.fill"),
      QStringLiteral("checkmark"),
      QStringLiteral("checkmark.circle.fill"),
      QStringLiteral("checkmark.seal.fill"),
      QStringLiteral("plus"),
      QStringLiteral("minus"),
      QStringLiteral("ellipsis"),
      QStringLiteral("ellipsis.bubble"),
      QStringLiteral("trash"),
      QStringLiteral("magnifyingglass"),
      QStringLiteral("folder"),
      QStringLiteral("pencil"),
      QStringLiteral("doc.text"),
      QStringLiteral("doc.on.doc"),
      QStringLiteral("envelope"),
      QStringLiteral("key"),
      QStringLiteral("key.fill"),
      QStringLiteral("eye"),
      QStringLiteral("eye.slash"),
      QStringLiteral("sparkles.tv"),
      QStringLiteral("film.stack"),
      QStringLiteral("arrow.up.right"),
      QStringLiteral("arrow.clockwise"),
      QStringLiteral("arrow.counterclockwise"),
      QStringLiteral("arrow.down.circle"),
      QStringLiteral("arrow.triangle.2.circlepath"),
      // disclosure
      QStringLiteral("chevron.up"),
      QStringLiteral("chevron.down"),
      QStringLiteral("chevron.right"),
      QStringLiteral("chevron.up.chevron.down"),
      // feedback
      QStringLiteral("info.circle"),
      QStringLiteral("info.circle.fill"),
      QStringLiteral("exclamationmark"),
      QStringLiteral("exclamationmark.triangle"),
      QStringLiteral("exclamationmark.triangle.fill"),
      // transport
      QStringLiteral("play.fill"),
      QStringLiteral("pause.fill"),
      QStringLiteral("stop.circle"),
      QStringLiteral("gobackward.5"),
      QStringLiteral("goforward.5"),
      // cloud sync
      QStringLiteral("icloud"),
      QStringLiteral("icloud.fill"),
      QStringLiteral("icloud.slash"),
      QStringLiteral("icloud.and.arrow.up"),
      QStringLiteral("exclamationmark.icloud"),
      QStringLiteral("xmark.icloud"),
      // timeline clip badges
      QStringLiteral("photo.badge.arrow.down"),
      QStringLiteral("slider.horizontal.3"),
      QStringLiteral("speaker.slash.fill"),
      QStringLiteral("textformat"),
  };
  return names;
}

}  // namespace vorn
