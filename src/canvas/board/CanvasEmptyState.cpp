/*
 * Paints a centred, dashed card with an icon, a title and a hint, in a quiet look or an accented
 * one while a drag is armed. The armed flag is the only state: it selects the title, icon and
 * colours, and changing it starts a fade, renews the accessible name and asks for a repaint. Size
 * hint and painting share one card rectangle measured from the current texts.
 */
#include "canvas/board/CanvasEmptyState.h"

#include "canvas/layers/CanvasAppearancePalette.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Typography.h"
#include "platform/PlatformText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vorn {

namespace {

const QColor kEmptyStateAccent = QColor::fromRgbF(0.706f, 0.416f, 0.796f);
const QColor kEmptyStateQuiet = QColor::fromRgbF(0.353f, 0.329f, 0.31f);

QFont emptyStateTitleFont() { return VornTypography::body.font(); }

QFont emptyStateHintFont() { return VornTypography::caption.font(); }

}  // namespace

CanvasEmptyState::CanvasEmptyState(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("canvas.emptyState"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(titleText() + QLatin1Char(' ') + hintText());
}

void CanvasEmptyState::setDragArmed(bool armed) {
  // Repeated calls with the same value end here, so they do not start the fade again.
  if (m_isDragArmed == armed) return;
  // It eases from one look to the other.
  VornFoundation::crossFade(this, VornFoundation::PresenceTransition::fade(),
                            VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds));
  // The flag changes only after crossFade has been called, so the old look is still current at
  // that call.
  m_isDragArmed = armed;
  setAccessibleName(titleText() + QLatin1Char(' ') + hintText());
  update();
}

QString CanvasEmptyState::titleText() const {
  return m_isDragArmed ? QStringLiteral("Drop anywhere to add it") : QStringLiteral("The board is yours.");
}

QString CanvasEmptyState::hintText() {
  return QStringLiteral(
             "Drag a tool from the rail onto the canvas  \u00b7  Import with %1  \u00b7  Drag in from "
             "the file manager")
      .arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_I));
}

QSize CanvasEmptyState::sizeHint() const {
  // Only the card's size is used; its position depends on the widget's present size, its width and
  // height do not.
  const QRectF card = cardRect();
  return QSize(static_cast<int>(std::ceil(card.width())), static_cast<int>(std::ceil(card.height())));
}

QRectF CanvasEmptyState::cardRect() const {
  const QFontMetricsF title(emptyStateTitleFont());
  const QFontMetricsF hint(emptyStateHintFont());
  const double textWidth = std::max(title.horizontalAdvance(titleText()), hint.horizontalAdvance(hintText()));
  const double width = textWidth + 64;
  // Padding, icon, gap, title, gap, hint, padding. paintEvent steps down by the same 26, 12 and 4,
  // so a change here must be made there too.
  const double height = 26 + VornIcon::boxSize(28).height() + 12 + title.height() + 4 + hint.height() + 26;
  // In a widget narrower than the card the left edge goes negative: 300 against 400 gives -50, and
  // both sides are cut equally.
  return QRectF((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

void CanvasEmptyState::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF card = cardRect();
  QPainterPath shape;
  // The inset is half the 1.5 pen width, which keeps the whole stroke inside the card's rectangle.
  shape.addRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 11.25, 11.25);
  // The card stands on the board's own colour: the dot grid drawn through it would run across its
  // words.
  painter.fillPath(shape, canvasBackgroundColor(currentCanvasAppearancePalette()));
  if (m_isDragArmed) {
    QColor fill = kEmptyStateAccent;
    fill.setAlphaF(0.06f);
    painter.fillPath(shape, fill);
  }
  QColor border = m_isDragArmed ? kEmptyStateAccent : QColor::fromRgbF(0.275f, 0.255f, 0.239f);
  border.setAlphaF(m_isDragArmed ? 0.7f : 0.45f);
  QPen pen(border, 1.5, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
  // Qt counts dash lengths in pen widths; dividing by 1.5 gives dashes of 6 and gaps of 5 units.
  pen.setDashPattern({6 / 1.5, 5 / 1.5});
  painter.setPen(pen);
  painter.drawPath(shape);

  double y = card.top() + 26;
  const QSizeF icon = VornIcon::boxSize(28);
  VornIcon(m_isDragArmed ? QStringLiteral("arrow.down.to.line") : QStringLiteral("square.grid.2x2"), 28,
           m_isDragArmed ? kEmptyStateAccent : kEmptyStateQuiet)
      .paint(painter, QPointF(card.center().x(), y + icon.height() / 2));
  y += icon.height() + 12;
  const QFontMetricsF titleMetrics(emptyStateTitleFont());
  painter.setFont(emptyStateTitleFont());
  painter.setPen(m_isDragArmed ? QColor::fromRgbF(0.929f, 0.91f, 0.878f) : QColor::fromRgbF(0.51f, 0.478f, 0.447f));
  painter.drawText(QRectF(card.left(), y, card.width(), titleMetrics.height()), Qt::AlignCenter, titleText());
  y += titleMetrics.height() + 4;
  const QFontMetricsF hintMetrics(emptyStateHintFont());
  painter.setFont(emptyStateHintFont());
  painter.setPen(kEmptyStateQuiet);
  painter.drawText(QRectF(card.left(), y, card.width(), hintMetrics.height()), Qt::AlignCenter, hintText());
}

}  // namespace vorn
