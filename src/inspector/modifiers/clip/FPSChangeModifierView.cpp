/*
 * Edits a modifier's target frame rate through preset tiles, a conform summary, a custom slider
 * and a reset button. Tiles, summary and reset all go through selectFrameRate(), which limits the
 * rate and brackets the write with editing callbacks, while the slider writes through its own
 * binding. Both paths end in refresh(), which derives every control's state again from the
 * modifier and the project rate. The project rate comes from the environment, whose change
 * callback also runs refresh().
 */
#include "inspector/modifiers/clip/FPSChangeModifierView.h"

#include "design/foundation/AccessibilitySlug.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/property/PropertySlider.h"
#include "design/tokens/Palette.h"
#include "inspector/InspectorEnvironment.h"
#include "inspector/modifiers/clip/FPSConformSummary.h"
#include "inspector/modifiers/visual/VisualEditorParts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

using VornFoundation::Binding;
namespace Property = VornFoundation::Property;
using namespace VisualEditorStyle;

FPSPresetTile::FPSPresetTile(const FPSChangeModifier::FPSPreset& preset, QWidget* parent)
    : ClipEditorTile(parent), m_preset(preset) {
  setFixedHeight(44);
  setText(preset.name);
  VornFoundation::setAccessibility(
      this, QStringLiteral("fps-change-preset-") + VornFoundation::accessibilitySlug(preset.name),
      preset.name + QStringLiteral(", ") + FPSChangeModifier::formatFrameRate(preset.fps) + QStringLiteral(" fps"));
  // Gives the tile its plain tooltip until the editor's refresh() supplies a verdict.
  setConforms(std::nullopt);
}

// Has three states: no value means there is no project rate to judge against, so the tooltip is
// just the name and no dot is drawn.
void FPSPresetTile::setConforms(std::optional<bool> conforms) {
  m_conforms = conforms;
  if (!conforms)
    setToolTip(m_preset.name);
  else
    setToolTip(m_preset.name +
               (*conforms ? QStringLiteral(" — conforms cleanly") : QStringLiteral(" — will judder on this timeline")));
  update();
}

QString FPSPresetTile::accessibilityValue() const {
  // Comparing the optional with false matches only a stored false; an empty optional is not equal
  // to it and gives an empty string.
  return m_conforms == false ? QStringLiteral("Will judder on this timeline") : QString();
}

void FPSPresetTile::paintContent(QPainter& painter, const QRectF& bounds, double selection) {
  const QRectF content = bounds.adjusted(8, 6, -8, -6);
  const QFont value = ClipEditorStyle::valueFont();
  const QFontMetricsF valueMetrics(value);
  QFont name = smallFont();
  QFontMetricsF nameMetrics(name);
  const double stack = valueMetrics.height() + 2 + nameMetrics.height();
  // Centres the two lines as one block. In a 44-high tile the content is 32 high from 6; with
  // lines of 15 and 12 the block is 29, so it starts at 7.5. The name is measured before any
  // shrinking, so a long name does not shift the rate.
  const double top = content.top() + (content.height() - stack) / 2;

  const QString rate = FPSChangeModifier::formatFrameRate(m_preset.fps);
  painter.setFont(value);
  painter.setPen(blend(secondaryText(), primaryText(), selection));
  painter.drawText(QRectF(content.left(), top, content.width(), valueMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, rate);
  // Tests whether a verdict exists, not what it is; the verdict itself picks the dot's color
  // below.
  if (m_conforms) {
    const double x = content.left() + valueMetrics.horizontalAdvance(rate) + 4;
    const double y = top + valueMetrics.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(*m_conforms ? Palette::withOpacity(green(), 0.9) : Palette::withOpacity(amber(), 0.75));
    painter.drawEllipse(QRectF(x, y - 3, 6, 6));
  }
  // One line, shrinking to 80 % before it is cut.
  const double advance = nameMetrics.horizontalAdvance(m_preset.name);
  if (advance > content.width()) {
    // With 56 units available, a name 62 wide is scaled by about 0.9 and fits. One 80 wide would
    // need 0.7, stops at 0.8 and is then elided. The metrics are rebuilt because the elision must
    // measure the shrunken font.
    name.setPointSizeF(name.pointSizeF() * std::max(0.8, content.width() / advance));
    nameMetrics = QFontMetricsF(name);
  }
  painter.setFont(name);
  painter.setPen(tertiaryText());
  painter.drawText(QRectF(content.left(), top + valueMetrics.height() + 2, content.width(), nameMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(m_preset.name, Qt::ElideRight, content.width()));
}

FPSChangeModifierView::FPSChangeModifierView(Binding<Modifier> modifier, QWidget* parent)
    : QWidget(parent), m_modifier(std::move(modifier)) {
  VornFoundation::setAccessibility(this, QStringLiteral("inspector-fps-change"), QString());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 8, 4, 8);
  column->setSpacing(8);

  m_summary = new FPSConformSummary([this](double rate) { selectFrameRate(rate); }, this);
  column->addWidget(m_summary);

  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  header->addWidget(makeLabel(QStringLiteral("Presets"), labelFont(), secondaryText(), this));
  header->addSpacing(8);
  header->addStretch(1);
  m_legend = new QWidget(this);
  m_legend->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_legend->setObjectName(QStringLiteral("fps-change-legend"));
  auto* legend = new QHBoxLayout(m_legend);
  legend->setContentsMargins(0, 0, 0, 0);
  legend->setSpacing(4);
  legend->addWidget(new ColorDot(5, green(), m_legend));
  legend->addWidget(makeLabel(QStringLiteral("conforms to timeline"), smallFont(), tertiaryText(), m_legend));
  header->addWidget(m_legend);
  column->addLayout(header);

  m_grid = new QWidget(this);
  VornFoundation::setAccessibility(m_grid, QStringLiteral("fps-change-presets"), QStringLiteral("Frame rate presets"));
  m_gridLayout = new QGridLayout(m_grid);
  m_gridLayout->setContentsMargins(0, 0, 0, 0);
  m_gridLayout->setHorizontalSpacing(8);
  m_gridLayout->setVerticalSpacing(8);
  // Equal stretch shares the width evenly; the three columns match the division by 3 in
  // rebuildTiles().
  for (int c = 0; c < 3; ++c) m_gridLayout->setColumnStretch(c, 1);
  column->addWidget(m_grid);

  const double source = FPSChangeModifier::sourceFrameRate(m_modifier.get());
  Property::PropertySliderOptions custom;
  custom.label = QStringLiteral("Custom");
  // Unlike a preset pick, this passes true as the last argument of settingFrameRate() and makes no
  // editing callbacks of its own. The refresh() afterwards also marks a tile whose rate the slider
  // happens to reach.
  custom.value = Binding<double>([this] { return FPSChangeModifier::targetFrameRate(m_modifier.get()); },
                                 [this](const double& value) {
                                   m_modifier.set(FPSChangeModifier::settingFrameRate(m_modifier.get(), value, true));
                                   refresh();
                                 });
  custom.lower = 1;
  // Keeps the upper bound from falling below the lower one when the source rate is under 1.
  custom.upper = std::max(source, 1.0);
  custom.step = 1;
  // Defaults to 30, or to the source when that is slower: a source of 60 gives 30, a source of 24
  // gives 24.
  custom.defaultValue = std::min(source, 30.0);
  custom.lowerBoundLabel = QStringLiteral("Choppy");
  custom.upperBoundLabel = QStringLiteral("Smooth");
  custom.trackStyle = Property::PropertySliderTrackStyle::unipolar;
  custom.decimals = 0;
  custom.format = [](double value) { return FPSChangeModifier::formatFrameRate(value) + QStringLiteral(" fps"); };
  custom.commitsContinuously = true;
  custom.density = Property::PropertySliderDensity::modifierCompact;
  custom.layout = Property::PropertySliderLayout::automatic;
  custom.accessibilityIdentifier = QStringLiteral("fps-change-custom");
  m_custom = new Property::PropertySlider(std::move(custom), this);
  column->addWidget(m_custom);

  m_reset = new ModifierInlineButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("Reset to source"),
                                     blue(), QStringLiteral("fps-change-reset"), this);
  connect(m_reset, &QAbstractButton::clicked, this, &FPSChangeModifierView::resetToSource);
  column->addWidget(m_reset);
  column->addStretch(1);

  // Created after the controls because its callback runs refresh(), which dereferences the
  // summary, legend, slider and reset button.
  m_projectFrameRate = std::make_unique<VornFoundation::EnvironmentValue<std::optional<double>>>(
      this, InspectorEnvironment::projectFrameRate, [this] { refresh(); });
  refresh();
}

FPSChangeModifierView::~FPSChangeModifierView() = default;

// Asks whether the legend would show if the editor did, so the answer is right even while the
// editor itself is hidden.
bool FPSChangeModifierView::isLegendShown() const { return m_legend->isVisibleTo(this); }

void FPSChangeModifierView::rebuildTiles() {
  const QList<FPSChangeModifier::FPSPreset> presets = FPSChangeModifier::presets(m_modifier.get());
  QList<QString> ids;
  for (const auto& preset : presets) ids << preset.id();
  // refresh() runs on every slider change, so tiles are kept while the preset ids and their order
  // stay the same; this preserves their hover, press and easing state.
  if (ids == m_tileIds) return;
  // Removed later: this can run while the environment notifies every child, the old tiles among them.
  for (FPSPresetTile* tile : m_tiles) {
    // Hiding and unparenting take the tile out of the grid at once, while the object lives until
    // control returns to the event loop. A tile's own click can also lead here through
    // selectFrameRate(), so deleting it directly could destroy the sender in mid-signal.
    tile->hide();
    tile->setParent(nullptr);
    tile->deleteLater();
  }
  m_tiles.clear();
  m_tileIds = ids;
  for (qsizetype i = 0; i < presets.size(); ++i) {
    auto* tile = new FPSPresetTile(presets[i], m_grid);
    // The rate is captured by value because the preset list is local to this function.
    connect(tile, &QAbstractButton::clicked, this, [this, fps = presets[i].fps] { selectFrameRate(fps); });
    // Fills the grid row by row: index 4 lands in row 1, column 1.
    m_gridLayout->addWidget(tile, int(i / 3), int(i % 3));
    m_tiles.append(tile);
  }
}

void FPSChangeModifierView::refresh() {
  const Modifier& modifier = m_modifier.get();
  const double source = FPSChangeModifier::sourceFrameRate(modifier);
  const double target = FPSChangeModifier::targetFrameRate(modifier);
  // The pointer is still null until the constructor has assigned it; that counts as having no
  // project rate.
  const std::optional<double> project = m_projectFrameRate ? m_projectFrameRate->get() : std::nullopt;
  m_summary->setRates(source, target, project);
  m_legend->setVisible(project.has_value());
  rebuildTiles();
  for (FPSPresetTile* tile : m_tiles) {
    // The tolerance absorbs rounding yet keeps close rates apart: 29.97 and 30 differ by 0.03, so
    // only one of them is selected. This loop must follow rebuildTiles(), since new tiles start
    // unselected and without a verdict.
    tile->setSelected(std::abs(target - tile->fps()) < 0.01);
    tile->setConforms(project ? std::optional<bool>(FPSChangeModifier::conformsCleanly(tile->fps(), *project))
                              : std::nullopt);
  }
  // The source rate can change under the editor; the slider follows its range.
  Property::PropertySliderOptions custom = m_custom->options();
  const double upper = std::max(source, 1.0);
  // Exact comparison works here because the stored bounds came from these same expressions.
  // Options are replaced only when the source really changed, for example from 60 to 24, which
  // moves both the upper bound and the default to 24.
  if (custom.upper != upper || custom.defaultValue != std::min(source, 30.0)) {
    custom.upper = upper;
    custom.defaultValue = std::min(source, 30.0);
    m_custom->setOptions(std::move(custom));
  }
  m_custom->refresh();
  // Uses the same 0.01 margin as selectFrameRate(), so an enabled reset is never dropped there as
  // an unchanged rate.
  m_reset->setEnabled(target < source - 0.01);
  m_reset->update();
}

void FPSChangeModifierView::selectFrameRate(double rate) {
  const Modifier& modifier = m_modifier.get();
  const double source = FPSChangeModifier::sourceFrameRate(modifier);
  const double target = FPSChangeModifier::targetFrameRate(modifier);
  // The source limit is applied last and wins over the minimum of 1. With a source of 24, a
  // request for 60 becomes 24 and one for 0.2 becomes 1; with a source of 0.5 the result is 0.5.
  const double chosen = std::min(source, std::max(rate, 1.0));
  // Returns before the callbacks, so choosing the current rate opens no empty edit.
  if (std::abs(chosen - target) <= 0.01) return;
  // The two callbacks enclose exactly one write, and refresh() runs after the edit is closed. An
  // early return added between them would leave the edit open.
  callEditingBegan(this);
  m_modifier.set(FPSChangeModifier::settingFrameRate(m_modifier.get(), chosen, false));
  callEditingEnded(this);
  refresh();
}

// Shares the limit, the unchanged check and the edit bracket with the presets.
void FPSChangeModifierView::resetToSource() { selectFrameRate(FPSChangeModifier::sourceFrameRate(m_modifier.get())); }

}  // namespace vorn::inspector
