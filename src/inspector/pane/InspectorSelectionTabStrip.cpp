/*
 * Paints the inspector's two tabs and the failed-generation strip by hand on top of plain Qt
 * widgets. The selected tab is not stored in any widget here: both buttons hold a binding to the
 * same value, a click writes the button's tab through it, and each paint reads it back to choose
 * the colour and the underline. Nothing in this code listens to the binding, so a click has to
 * schedule the repaints itself. Size hints and painting repeat the same insets and fonts, and have
 * to be changed together for the text to fit.
 */
#include "inspector/pane/InspectorSelectionTabStrip.h"

#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn {

namespace {
// The dot's gap and side are added in sizeHint() and used again in paintEvent(), which keeps the
// dot inside the button's fixed width.
constexpr double kTabDotSide = 6;
constexpr double kTabDotSpacing = 6;
constexpr double kTabUnderline = 2;
constexpr double kStripHairline = 0.5;
constexpr double kStripHairlineOpacity = 0.3;
constexpr int kStripInset = 12;
constexpr int kStripSpacing = 20;
}  // namespace

// The enabled state is kept in m_isEnabled and not passed to QWidget::setEnabled(), so Qt still
// delivers clicks and focus to a disabled tab. The font is set here because sizeHint() and
// paintEvent() both measure with font().
InspectorSelectionTabButton::InspectorSelectionTabButton(const QString& title, InspectorSelectionTab tab,
                                                         VornFoundation::Binding<InspectorSelectionTab> selection,
                                                         bool isEnabled, std::optional<QColor> statusColor,
                                                         QWidget* parent)
    : QAbstractButton(parent),
      m_title(title),
      m_tab(tab),
      m_selection(std::move(selection)),
      m_isEnabled(isEnabled),
      m_statusColor(std::move(statusColor)) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, identifierFor(title, tab), title);
  setFocusPolicy(Qt::TabFocus);
  setFont(VornTypography::captionEmphasis.font());
  // The width is fixed to the hint, while the height grows to fill the strip, which puts the
  // underline on the strip's bottom edge.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  // A disabled tab stays a widget that takes the click, so the click lands here and changes nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (!m_isEnabled) return;
    // The write comes before the repaint is asked for; update() only schedules a paint, which then
    // finds the new selection.
    m_selection.set(m_tab);
    update();
  });
}

// The tab is tested before the title, so a generation tab keeps its identifier whatever it is
// called. The title test is exact and case-sensitive: a reworded "Modifiers" title falls through
// to the content identifier.
QString InspectorSelectionTabButton::identifierFor(const QString& title, InspectorSelectionTab tab) {
  if (tab == InspectorSelectionTab::generation) return QStringLiteral("inspector-tab-generation");
  if (title == QLatin1String("Modifiers")) return QStringLiteral("inspector-tab-modifiers");
  return QStringLiteral("inspector-tab-content");
}

// Disabled wins over selected for the text colour. The underline depends on the selection alone,
// so a tab that is both has muted text above an accent line.
QColor InspectorSelectionTabButton::titleColor() const {
  if (!m_isEnabled) return Palette::textQuaternary();
  return isSelected() ? Palette::textPrimary() : Palette::textTertiary();
}

// The width is rounded up so that a fraction never cuts the title: a title 61.3 wide with a dot
// gives 61.3 + 6 + 6 = 73.3, so 74.
QSize InspectorSelectionTabButton::sizeHint() const {
  double width = QFontMetricsF(font()).horizontalAdvance(m_title);
  if (m_statusColor) width += kTabDotSpacing + kTabDotSide;
  return {int(std::ceil(width)), InspectorSelectionTabStrip::kHeight};
}

void InspectorSelectionTabButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QFontMetricsF metrics(font());
  // Capped at the button's width so that the dot's position follows the drawn text and not the
  // full length of an elided title.
  const double titleWidth = std::min(metrics.horizontalAdvance(m_title), double(width()));
  // Title and dot are centred above the underline: at a height of 40 the row is 38 high, the dot
  // starts at (38 - 6) / 2 = 16 and the underline covers 38 to 40.
  const double rowHeight = height() - kTabUnderline;
  painter.setFont(font());
  painter.setPen(titleColor());
  // The extra point of width leaves room for rounding in the text measurement.
  painter.drawText(QRectF(0, 0, titleWidth + 1, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   metrics.elidedText(m_title, Qt::ElideRight, width()));
  if (m_statusColor) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(*m_statusColor);
    painter.drawEllipse(QRectF(titleWidth + kTabDotSpacing, (rowHeight - kTabDotSide) / 2, kTabDotSide, kTabDotSide));
  }
  if (isSelected()) painter.fillRect(QRectF(0, height() - kTabUnderline, width(), kTabUnderline), Palette::accent());
}

InspectorSelectionTabStrip::InspectorSelectionTabStrip(const QString& primaryTitle,
                                                       VornFoundation::Binding<InspectorSelectionTab> selection,
                                                       std::optional<CanvasCardMetadata::GenerationPhase> phase,
                                                       const InspectorSelectionTabPolicy& policy, QWidget* parent)
    : QWidget(parent) {
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kStripInset, 0, kStripInset, 0);
  row->setSpacing(kStripSpacing);
  // Each button takes its own copy of the binding; moving it into the first would leave the second
  // with a moved-from one. The primary tab never gets a dot.
  m_primary = new InspectorSelectionTabButton(primaryTitle, InspectorSelectionTab::primary, selection,
                                              policy.primaryEnabled, std::nullopt, this);
  m_generation = new InspectorSelectionTabButton(QStringLiteral("Generation"), InspectorSelectionTab::generation,
                                                 selection, policy.generationEnabled, statusColorFor(phase), this);
  row->addWidget(m_primary);
  row->addWidget(m_generation);
  // The stretch takes the leftover width and keeps both tabs at the left.
  row->addStretch(1);
  // Both tabs repaint on a pick: the one that lost the selection drops its underline.
  for (InspectorSelectionTabButton* tab : {m_primary, m_generation}) {
    connect(tab, &QAbstractButton::clicked, this, [this] {
      m_primary->update();
      m_generation->update();
    });
  }
}

std::optional<QColor> InspectorSelectionTabStrip::statusColorFor(
    const std::optional<CanvasCardMetadata::GenerationPhase>& phase) {
  if (!phase) return std::nullopt;
  // There is no default case, so a compiler can warn when a new kind is added; the return after
  // the switch covers a value outside the enumerators.
  switch (phase->kind) {
    case CanvasCardMetadata::GenerationPhase::Kind::generating:
      return Palette::tintViolet();
    case CanvasCardMetadata::GenerationPhase::Kind::failed:
      return Palette::danger();
    case CanvasCardMetadata::GenerationPhase::Kind::complete:
      return std::nullopt;
  }
  return std::nullopt;
}

// The line fills the last half point, 39.5 to 40 at the fixed height. Child widgets paint over
// their parent, so the selected tab's underline covers it there.
void InspectorSelectionTabStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(QRectF(0, height() - kStripHairline, width(), kStripHairline),
                   Palette::withOpacity(Palette::border(), kStripHairlineOpacity));
}

namespace {
constexpr int kRecoveryInset = 8;
constexpr int kRecoverySpacing = 8;
constexpr double kRecoveryIconBox = 18;
constexpr double kRecoveryRadius = 5;
// Both texts are shared by sizeHint() and paintEvent(), so the measured and the drawn strings
// cannot differ.
const QString kRecoveryTitle = QStringLiteral("Generation failed");
const QString kRecoveryHint = QStringLiteral("Open Generation to recover");
}  // namespace

// The action is kept by the connection and lives as long as the button. With an empty action a
// click does nothing.
InspectorGenerationRecoveryStrip::InspectorGenerationRecoveryStrip(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-generation-recovery-strip"),
                                   QStringLiteral("Open failed generation recovery"));
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
  connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
    if (action) action();
  });
}

// The fixed parts add up to 76, so a text 120 wide asks for 196. The wider of the two lines
// decides the width. Two lines of 15 and 13 need only 15 + 1 + 13 = 29, and the minimum of 42
// applies; larger fonts can push the height beyond it.
QSize InspectorGenerationRecoveryStrip::sizeHint() const {
  const QFontMetricsF title(VornTypography::captionEmphasis.font());
  const QFontMetricsF hint(VornTypography::system10.font());
  const double textWidth = std::max(title.horizontalAdvance(kRecoveryTitle), hint.horizontalAdvance(kRecoveryHint));
  const double width = 2 * kRecoveryInset + kRecoveryIconBox + kRecoverySpacing + textWidth + kRecoverySpacing + 8 +
                       kRecoverySpacing + 10;
  const double height = std::max<double>(kMinimumHeight, title.height() + 1 + hint.height());
  return {int(std::ceil(width)), int(std::ceil(height))};
}

// A minimum width of zero lets a narrow pane shrink the strip, and the texts are then elided. The
// height keeps its full hint, so neither line is squeezed.
QSize InspectorGenerationRecoveryStrip::minimumSizeHint() const { return {0, sizeHint().height()}; }

void InspectorGenerationRecoveryStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half of the 0.5 pen, so that the whole outline falls inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  QPainterPath shape;
  shape.addRoundedRect(bounds, kRecoveryRadius, kRecoveryRadius);
  painter.fillPath(shape, Palette::withOpacity(Palette::danger(), 0.08));
  painter.setPen(QPen(Palette::withOpacity(Palette::danger(), 0.3), 0.5));
  painter.drawPath(shape);

  const double midY = height() / 2.0;
  double x = kRecoveryInset;
  VornIcon(QStringLiteral("exclamationmark.circle.fill"), 10, Palette::danger())
      .paint(painter, QPointF(x + kRecoveryIconBox / 2, midY));
  // The text starts at 8 + 18 + 8 = 34.
  x += kRecoveryIconBox + kRecoverySpacing;

  // Despite its name this font draws the hint line below; the chevron is painted as an icon.
  const QFont chevronFont = VornTypography::system10.font();
  const double chevronWidth = VornIcon::boxSize(10).width();
  const double chevronX = width() - kRecoveryInset - chevronWidth;
  VornIcon(QStringLiteral("chevron.right"), 10, Palette::textTertiary())
      .paint(painter, QPointF(chevronX + chevronWidth / 2, midY));

  // What remains between the icon and the chevron. At a width of 200 with a chevron 10 wide,
  // chevronX is 182 and the text gets 182 - 8 - 34 = 140. In a very narrow strip the difference
  // turns negative and is held at zero.
  const double textWidth = std::max(0.0, chevronX - 8 - x);
  const QFont titleFont = VornTypography::captionEmphasis.font();
  const QFontMetricsF titleMetrics(titleFont);
  const QFontMetricsF hintMetrics(chevronFont);
  const double blockHeight = titleMetrics.height() + 1 + hintMetrics.height();
  // The two lines are centred as one block: at a height of 42 with lines of 15 and 13, the title
  // starts at 21 - 14.5 = 6.5 and the hint at 22.5.
  const double top = midY - blockHeight / 2;
  painter.setFont(titleFont);
  painter.setPen(Palette::textPrimary());
  painter.drawText(QRectF(x, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   titleMetrics.elidedText(kRecoveryTitle, Qt::ElideRight, textWidth));
  painter.setFont(chevronFont);
  painter.setPen(Palette::textTertiary());
  painter.drawText(QRectF(x, top + titleMetrics.height() + 1, textWidth, hintMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, hintMetrics.elidedText(kRecoveryHint, Qt::ElideRight, textWidth));
}

}  // namespace vorn
