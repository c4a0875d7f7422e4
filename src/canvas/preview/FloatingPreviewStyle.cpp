/*
 * Maps each card kind to a symbol name and an accent colour, and paints the symbol, with or
 * without a caption, that stands in for media. The two lookups are plain switches that must both
 * gain a case when a kind is added. Nothing is kept between calls: the painter function builds its
 * icon and font metrics afresh.
 */
#include "canvas/preview/FloatingPreviewStyle.h"

#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vorn {

QString floatingPreviewKindSymbol(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return QStringLiteral("video");
    case CardKind::image:
      return QStringLiteral("photo");
    case CardKind::audio:
      return QStringLiteral("waveform");
    case CardKind::music:
      return QStringLiteral("music.note");
    case CardKind::text:
      return QStringLiteral("textformat");
    case CardKind::stickyNote:
      return QStringLiteral("note.text");
  }
  // Reached only by a value outside the cases above, which then looks like a video.
  return QStringLiteral("video");
}

QColor floatingPreviewKindAccent(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return Palette::cardKindVideo();
    case CardKind::image:
      return Palette::cardKindImage();
    case CardKind::audio:
      return Palette::tintBlue();
    case CardKind::music:
      return Palette::cardKindMusic();
    case CardKind::text:
      return Palette::textPrimary();
    case CardKind::stickyNote:
      return Palette::cardKindStickyNote();
  }
  return Palette::tintBlue();
}

void paintFloatingPreviewPlaceholder(QPainter& painter, const QPointF& centre, const QString& symbol, double symbolSize,
                                     const QString& text) {
  const VornIcon icon(symbol, symbolSize, Palette::textTertiary());
  // Alone, the symbol itself sits on the centre; with text, the symbol and caption are centred
  // together as one block.
  if (text.isEmpty()) {
    icon.paint(painter, centre);
    return;
  }
  const QFont font = VornTypography::technical.font();
  const QFontMetricsF metrics(font);
  const double symbolHeight = VornIcon::boxSize(symbolSize).height();
  const double total = symbolHeight + 8 + metrics.height();
  // With a symbol box 30 high and a caption 14 high the block is 52, so it starts 26 above the
  // centre and the caption 38 below that start.
  const double top = centre.y() - total / 2;
  icon.paint(painter, QPointF(centre.x(), top + symbolHeight / 2));
  painter.save();
  painter.setFont(font);
  painter.setPen(Palette::textQuaternary());
  // A wide box around the centre lets the alignment flag centre the text without measuring it.
  const QRectF line(centre.x() - 400, top + symbolHeight + 8, 800, metrics.height());
  painter.drawText(line, Qt::AlignHCenter | Qt::AlignTop, text);
  painter.restore();
}

}  // namespace vorn
