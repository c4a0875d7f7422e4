/*
 * Draws the property editor's option and ratio chips and keeps two grids of them in step with
 * their options. Each grid stores the options it is given and rebuilds: it reuses or replaces its
 * chips, writes text, selection, identifier and click handler into each one, then sizes them and
 * refreshes the layout. A click travels the other way, through the handler to onSelect, and leaves
 * the chip as it was; the selection moves when the owner calls setOptions() with a new one. The
 * flow layout has to be in place before the first rebuild, because new chips are added to it.
 */
#include "generation/views/PropertyChips.h"

#include "design/controls/FlowLayout.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace vorn {
namespace {

constexpr double kChipCornerRadius = 5.0;
constexpr double kGlyphBox = 26.0;
constexpr double kGlyphMinimum = 4.0;
constexpr double kGlyphTextSpacing = 4.0;

const VornTypography::Role& optionRole() { return VornTypography::system12; }
const VornTypography::Role& ratioRole() { return VornTypography::technical; }

QColor chipForeground(bool selected) { return selected ? Palette::textPrimary() : Palette::textSecondary(); }

double glyphSide(double side, double scale) {
  const double product = side * scale;
  // Zero times infinity, or the reverse, is not a number, as for a ratio of 0 to 0. It must be
  // caught before std::max, whose comparison with it is false and would hand it back as the
  // result.
  if (std::isnan(product)) return kGlyphMinimum;
  return std::max(std::round(product), kGlyphMinimum);
}

// Runs after each rebuild, for reused chips too, since new options may bring another cell width.
// Chips added to a grid already on show stay hidden until shown, and the last call tells the
// surrounding layout that the grid's size may have changed.
void layoutChips(QWidget* owner, const QList<PropertyChip*>& chips, QSizeF cellSize) {
  for (PropertyChip* chip : chips) {
    chip->setCellSize(cellSize);
    chip->show();
  }
  if (owner->layout()) owner->layout()->invalidate();
  owner->updateGeometry();
}

// Reuses the chips when the count stays (the common refresh after a pick); otherwise retires them after the current
// event, since a chip's own click may have led here.
QList<PropertyChip*> chipsFor(QWidget* owner, QList<PropertyChip*> chips, qsizetype count) {
  // Reused chips keep their old contents and connections, so the callers must write each property
  // again.
  if (chips.size() == count) return chips;
  for (PropertyChip* chip : chips) {
    // Hidden at once, because the deletion waits for the event loop and old chips would otherwise
    // stand among the new ones.
    chip->hide();
    chip->deleteLater();
  }
  chips.clear();
  for (qsizetype i = 0; i < count; ++i) {
    auto* chip = new PropertyChip(owner);
    owner->layout()->addWidget(chip);
    chips.append(chip);
  }
  return chips;
}

}  // namespace

PropertyChip::PropertyChip(QWidget* parent) : QAbstractButton(parent) {
  setFocusPolicy(Qt::TabFocus);
  // Checkable so that the checked state can carry the selection; setSelected() is what changes it,
  // as a click's own toggle is disabled.
  setCheckable(true);
}

void PropertyChip::setRatio(std::optional<GenerationRatioOption> ratio) {
  m_ratio = std::move(ratio);
  update();
}

void PropertyChip::setSelected(bool selected) {
  setChecked(selected);
  update();
}

void PropertyChip::setCellSize(QSizeF size) {
  m_cellSize = size;
  setFixedSize(size.toSize());
}

QSize PropertyChip::sizeHint() const { return m_cellSize.toSize(); }

void PropertyChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  const bool selected = isSelected();
  painter.setPen(Qt::NoPen);
  painter.setBrush(selected ? Palette::surfaceHighlight() : Palette::background());
  painter.drawRoundedRect(bounds, kChipCornerRadius, kChipCornerRadius);
  const double lineWidth = selected ? 1.0 : 0.5;
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(selected ? Palette::textSecondary() : Palette::withOpacity(Palette::border(), 0.8), lineWidth));
  // The pen is centred on its path, so half its width is taken off each side and off the radius:
  // 0.5 and 4.5 when selected, 0.25 and 4.75 otherwise. The outline then stays inside the chip and
  // follows the ground's corners.
  const double inset = lineWidth / 2;
  painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), kChipCornerRadius - inset,
                          kChipCornerRadius - inset);

  const QColor foreground = chipForeground(selected);
  if (!m_ratio) {
    const QFont font = optionRole().font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(foreground);
    // The text is shortened to the same width it is drawn in, the chip's less 4 on each side: 70
    // for a cell of 78.
    painter.drawText(bounds.adjusted(4, 0, -4, 0), Qt::AlignCenter,
                     metrics.elidedText(text(), Qt::ElideRight, std::max(bounds.width() - 8, 0.0)));
    return;
  }
  const QFont font = ratioRole().font();
  const QFontMetricsF metrics(font);
  const QSizeF glyph = PropertyRatioChips::glyphSize(m_ratio->width, m_ratio->height);
  // Outline, gap and text are centred as one block. A 16:9 outline is 15 high, so with text 14
  // high the block is 15 + 4 + 14 = 33, and in a chip 52 high it starts about 9.5 from the top.
  const double stackHeight = glyph.height() + kGlyphTextSpacing + metrics.height();
  const double top = bounds.center().y() - stackHeight / 2;
  const QRectF glyphRect(bounds.center().x() - glyph.width() / 2, top, glyph.width(), glyph.height());
  painter.setPen(QPen(foreground, 1.2));
  painter.drawRoundedRect(glyphRect.adjusted(0.6, 0.6, -0.6, -0.6), 1.5, 1.5);
  painter.setFont(font);
  painter.drawText(
      QRectF(bounds.left() + 4, glyphRect.bottom() + kGlyphTextSpacing, bounds.width() - 8, metrics.height()),
      Qt::AlignCenter, metrics.elidedText(m_ratio->raw, Qt::ElideRight, std::max(bounds.width() - 8, 0.0)));
}

PropertyOptionChips::PropertyOptionChips(PropertyOptionChipsOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  VornFoundation::installAccessibilityFactory();
  new VornFoundation::FlowLayout(m_options.columns.spacing, 6.0, this);
  layout()->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

void PropertyOptionChips::setOptions(PropertyOptionChipsOptions options) {
  m_options = std::move(options);
  rebuild();
}

void PropertyOptionChips::rebuild() {
  m_chips = chipsFor(this, m_chips, m_options.options.size());
  for (qsizetype i = 0; i < m_chips.size(); ++i) {
    PropertyChip* chip = m_chips.at(i);
    const QString& option = m_options.options.at(i);
    const QString shown = option + m_options.unit.value_or(QString());
    chip->setText(shown);
    // With no selected option the comparison is false for every chip, so none is raised.
    chip->setSelected(m_options.selected == option);
    // The identifier uses the bare option and the label includes the unit: option "5" with unit
    // "s" shows "5s", while a click reports "5".
    VornFoundation::setAccessibility(chip,
                                     QStringLiteral("generation-property-option-%1-%2")
                                         .arg(m_options.slug, VornFoundation::accessibilitySlug(option)),
                                     shown);
    // A reused chip still has the handler of the previous rebuild; without this, one click would
    // call onSelect several times, some with an outdated option.
    chip->disconnect(this);
    // The option is captured as a copy, so the handler does not depend on the list it came from,
    // which setOptions() replaces.
    connect(chip, &QAbstractButton::clicked, this, [this, option] {
      if (m_options.onSelect) m_options.onSelect(option);
    });
  }
  layoutChips(this, m_chips, QSizeF(m_options.columns.cellWidth, kChipHeight));
}

PropertyRatioChips::PropertyRatioChips(PropertyRatioChipsOptions options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  VornFoundation::installAccessibilityFactory();
  new VornFoundation::FlowLayout(m_options.columns.spacing, 6.0, this);
  layout()->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

QSizeF PropertyRatioChips::glyphSize(double width, double height) {
  // The smaller scale makes the longer side fit. For 16:9 it is 26 / 16 = 1.625, giving 26 by
  // 14.625, rounded to 26 by 15; for 21:1 the short side comes to 1 and is raised to 4.
  const double scale = std::min(kGlyphBox / width, kGlyphBox / height);
  return QSizeF(glyphSide(width, scale), glyphSide(height, scale));
}

void PropertyRatioChips::setOptions(PropertyRatioChipsOptions options) {
  m_options = std::move(options);
  rebuild();
}

void PropertyRatioChips::rebuild() {
  m_chips = chipsFor(this, m_chips, m_options.ratios.size());
  for (qsizetype i = 0; i < m_chips.size(); ++i) {
    PropertyChip* chip = m_chips.at(i);
    const GenerationRatioOption& ratio = m_options.ratios.at(i);
    chip->setText(ratio.raw);
    chip->setRatio(ratio);
    chip->setSelected(m_options.selected == ratio.raw);
    VornFoundation::setAccessibility(chip,
                                     QStringLiteral("generation-property-ratio-%1-%2")
                                         .arg(m_options.slug, VornFoundation::accessibilitySlug(ratio.raw)),
                                     ratio.raw);
    chip->disconnect(this);
    const QString raw = ratio.raw;
    connect(chip, &QAbstractButton::clicked, this, [this, raw] {
      if (m_options.onSelect) m_options.onSelect(raw);
    });
  }
  layoutChips(this, m_chips, QSizeF(m_options.columns.cellWidth, kChipHeight));
}

}  // namespace vorn
