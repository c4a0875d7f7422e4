/*
 * Draws a small choice button whose look and size follow its options, with its text wrapped to a
 * limited number of lines. New options pass through applyOptions, which renews the accessibility
 * texts and asks for layout and repaint. Measuring and painting wrap the same text with the same
 * font and inset, so the height a layout grants matches the lines drawn.
 */
#include "design/controls/SelectableChip.h"

#include "design/controls/LimitedText.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::VornFoundation::Input {

SelectableChip::SelectableChip(SelectableChipOptions options, QWidget* parent)
    : FoundationButton(1.0, 1.0, parent), m_options(std::move(options)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Layouts consult heightForWidth only when the policy carries this flag.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  connect(this, &QAbstractButton::clicked, this, [this] {
    // Calling an empty std::function throws, so a chip without onTap ignores the click.
    if (m_options.onTap) m_options.onTap();
  });
  applyOptions();
  settleLook();
}

void SelectableChip::setOptions(SelectableChipOptions options) {
  // Compared before the move below, which overwrites the old value.
  const bool selectionChanged = options.isSelected != m_options.isSelected;
  m_options = std::move(options);
  applyOptions();
  lookChanged();
  if (selectionChanged) Q_EMIT accessibilityChanged();
}

void SelectableChip::applyOptions() {
  setAccessibility(this,
                   accessibilityIdentifier(m_options.accessibilityIdentifier,
                                           QStringLiteral("vorn-foundation-selectable-chip-"), m_options.text),
                   m_options.text);
  // Selecting swaps the font weight, so the text width and the wrapping can change along with the
  // options.
  updateGeometry();
  update();
}

QFont SelectableChip::textFont() const {
  return m_options.isSelected ? VornTypography::system9Semibold.font() : VornTypography::system9.font();
}

QStringList SelectableChip::shownLines() const {
  return limitTextLines(m_options.text, textFont(), width() - 2 * kHorizontalInset, kMaxLines).lines;
}

QSize SelectableChip::sizeHint() const {
  const double natural = QFontMetricsF(textFont()).horizontalAdvance(m_options.text);
  // Rounded up so the text still fits on one line at this width: 41.3 of text plus 8 of insets
  // gives 50, which leaves 42.
  const int width = int(std::ceil(natural + 2 * kHorizontalInset));
  return QSize(width, heightForWidth(width));
}

// Room for the insets alone: the text never stops a layout from narrowing the chip, it wraps or is
// cut instead.
QSize SelectableChip::minimumSizeHint() const { return QSize(int(2 * kHorizontalInset), int(kMinimumHeight)); }

int SelectableChip::heightForWidth(int width) const {
  const LimitedTextLines lines = limitTextLines(m_options.text, textFont(), width - 2 * kHorizontalInset, kMaxLines);
  // Two lines totalling 22 stay at the minimum of 28, while 30.2 becomes 31.
  return int(std::ceil(std::max(kMinimumHeight, lines.height())));
}

FaceLook SelectableChip::targetLook() const {
  using namespace Palette;
  FaceLook look;
  look.opacity = isEnabled() ? 1.0 : 0.56;
  look.highlight = QColor(Qt::transparent);
  look.shadow = QColor(Qt::transparent);
  if (m_options.isSelected) {
    look.fill = withOpacity(info(), 0.12);
    look.border = withOpacity(info(), 0.6);
    look.borderWidth = 0.75;
    look.foreground = info();
  } else {
    look.fill = panel();
    look.border = withOpacity(border(), 0.25);
    look.borderWidth = 0.5;
    look.foreground = textTertiary();
  }
  return look;
}

void SelectableChip::paintFace(QPainter& painter, const QRectF& face, const FaceLook& look) {
  paintRoundedFace(painter, face, 5.0, look);
  const QFont font = textFont();
  const QRectF textArea = face.adjusted(kHorizontalInset, 0, -kHorizontalInset, 0);
  const LimitedTextLines lines = limitTextLines(m_options.text, font, textArea.width(), kMaxLines);
  // Centres the block of lines: 22 of text in a face 28 high starts 3 below its top.
  const double top = face.center().y() - lines.height() / 2;
  drawLimitedText(painter, QRectF(textArea.left(), top, textArea.width(), lines.height()), m_options.text, font,
                  look.foreground, kMaxLines, Qt::AlignHCenter);
}

}  // namespace vorn::VornFoundation::Input
